#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Core;
class MainWindow;

// The row of the three tabs that filter the catalog rows: "TUTORIALS",
// "MY TUTORIALS" and "FAVORITES". The active tab is an open box standing on
// a base line; the others are underlined.
class TabbedTitleItem : public juce::TreeViewItem
{
public:
    TabbedTitleItem(MainWindow* mainWindow, Core* core);
    ~TabbedTitleItem() override = default;

    bool mightContainSubItems() override { return false; }
    juce::String getUniqueName() const override { return "tabbedTitle"; }
    int getItemHeight() const override { return 34; }
    bool canBeSelected() const override { return false; }
    void paintItem(juce::Graphics& g, int width, int height) override;
    void itemClicked(const juce::MouseEvent& e) override;

private:
    MainWindow* mainWindow;
    Core* core;
    // Where each tab was drawn, in row coordinates; empty until the first paint.
    juce::Rectangle<int> allTabArea;
    juce::Rectangle<int> ownTabArea;
    juce::Rectangle<int> favoritesTabArea;
};
