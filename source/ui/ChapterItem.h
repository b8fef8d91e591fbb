#pragma once

#include "ui/BaseItem.h"

// A chapter row, named by its movie id.
class ChapterItem : public BaseItem
{
public:
    // The title arrives as the tree shows it ("3.2 - title").
    ChapterItem(Core* core, MainWindow* mainWindow, const juce::String& title, int courseIndex,
                int lessonIndex, int chapterIndex, const juce::String& movieId);
    ~ChapterItem() override = default;

    bool mightContainSubItems() override { return false; }
    juce::String getUniqueName() const override { return movieId; }
    bool canBeSelected() const override;
    void itemClicked(const juce::MouseEvent& e) override;
    void itemDoubleClicked(const juce::MouseEvent& e) override;
    void itemSelectionChanged(bool isNowSelected) override;
    juce::String getTooltip() override;

    void iconAreaClicked() override;
    bool _hasSearchOccurrences() const override;
    bool _isYetToBeSeen() const override;
    bool _isFavorite() const override;
    int _getAppropriateIcon() const override;
    juce::Colour _getTextColour() const override;

    void _triggerRemove();

private:
    // The chapter's state as the engine tells it now.
    struct State
    {
        bool onComputer = false;
        bool newerVersion = false; // the catalog's date is later than the one stored at download
        bool hasEntry = false;     // listed in the downloads, whatever its status
        bool activeEntry = false;  // waiting or downloading
    };
    State internal_getState() const;

    int courseIndex;
    int lessonIndex;
    int chapterIndex;
    juce::String movieId;
};
