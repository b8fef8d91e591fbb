#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Core;
class MainWindow;

// A fixed row of the catalog tree: a title, a separator, or a row that opens
// a view or acts when clicked.
class SpecialItem : public juce::TreeViewItem
{
public:
    enum Type
    {
        separator = 0,
        home = 1,
        collapse = 2,
        downloads = 3,
        browserTitle = 4,
        preferences = 5,
        manual = 6
    };

    // The text arrives translated.
    SpecialItem(MainWindow* mainWindow, Core* core, const juce::String& text, Type type);
    ~SpecialItem() override = default;

    bool mightContainSubItems() override { return false; }
    juce::String getUniqueName() const override;
    int getItemHeight() const override { return 20; }
    bool canBeSelected() const override;
    void paintItem(juce::Graphics& g, int width, int height) override;
    void itemClicked(const juce::MouseEvent& e) override;
    void itemSelectionChanged(bool isNowSelected) override;

    Type getType() const { return type; }

private:
    MainWindow* mainWindow;
    Core* core;
    juce::String text;
    Type type;
};
