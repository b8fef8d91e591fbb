#pragma once

#include "frame/SharedRes.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Core;
class MainWindow;

// A catalog row: a course, a lesson or a chapter. It asks the engine for
// every state it shows at the moment it paints or is clicked and keeps
// nothing, so a repaint always shows the engine's current state. Its height
// is 0 while the active tab does not list it.
class BaseItem : public juce::TreeViewItem
{
public:
    BaseItem(Core* core, MainWindow* mainWindow, const juce::String& title);
    ~BaseItem() override = default;

    bool mightContainSubItems() override = 0;
    int getItemHeight() const override { return canBeSelected() ? 20 : 0; }
    void paintItem(juce::Graphics& g, int width, int height) override;
    // The row paints its own triangle.
    void paintOpenCloseButton(juce::Graphics&, const juce::Rectangle<float>&, juce::Colour, bool) override {}
    // A primary press on the status icon calls iconAreaClicked().
    void itemClicked(const juce::MouseEvent& e) override;

    virtual void iconAreaClicked() {}
    virtual bool _hasSearchOccurrences() const = 0;
    virtual bool _isYetToBeSeen() const = 0;
    virtual bool _isFavorite() const { return false; }
    // The status icon, or -1 for none.
    virtual int _getAppropriateIcon() const = 0;
    virtual juce::Colour _getTextColour() const { return juce::Colours::black; }

    const juce::String& getTitle() const { return title; }

    // Title colour of a row with nothing on this computer.
    static const juce::Colour s_emptyTitleColour;

protected:
    // True when the press is on the status icon of a row of this height.
    static bool isOnIcon(const juce::MouseEvent& e, int itemHeight);

    Core* core;
    MainWindow* mainWindow;
    juce::String title;
};
