#pragma once

#include "ui/ChapterGroupItem.h"

// A course row: its lessons are its children.
class CourseItem : public ChapterGroupItem
{
public:
    CourseItem(Core* core, MainWindow* mainWindow, int courseIndex);
    ~CourseItem() override = default;

    juce::String getUniqueName() const override;
    void itemSelectionChanged(bool isNowSelected) override;

protected:
    void createSubItems() override;
};
