#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The catalog tree's invisible root: the fixed rows, the tab row and the
// courses are its children.
class RootItem : public juce::TreeViewItem
{
public:
    RootItem() = default;
    ~RootItem() override = default;

    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override { return "root"; }
};
