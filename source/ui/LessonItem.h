#pragma once

#include "ui/BaseItem.h"

// A lesson row: its chapters are its children.
class LessonItem : public BaseItem
{
public:
    LessonItem(Core* core, MainWindow* mainWindow, int courseIndex, int lessonIndex);
    ~LessonItem() override = default;

    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override;
    bool canBeSelected() const override;
    void itemClicked(const juce::MouseEvent& e) override;
    void itemSelectionChanged(bool isNowSelected) override;

    void iconAreaClicked() override;
    bool _hasSearchOccurrences() const override;
    bool _isYetToBeSeen() const override;
    int _getAppropriateIcon() const override;
    juce::Colour _getTextColour() const override;

    void _triggerDownload();
    void _triggerRemove();

private:
    bool internal_canDownload() const;

    int courseIndex;
    int lessonIndex;
};
