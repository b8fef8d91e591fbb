#pragma once

#include "ui/BaseItem.h"

// A course row: its lessons are its children.
class CourseItem : public BaseItem
{
public:
    CourseItem(Core* core, MainWindow* mainWindow, int courseIndex);
    ~CourseItem() override = default;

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
    // Online, signed in and a chapter is missing: the course can be downloaded.
    bool internal_canDownload() const;

    int courseIndex;
};
