#pragma once

#include "ui/ChapterGroupItem.h"

// A lesson row: its chapters are its children.
class LessonItem : public ChapterGroupItem
{
public:
    LessonItem(Core* core, MainWindow* mainWindow, int courseIndex, int lessonIndex);
    ~LessonItem() override = default;

    juce::String getUniqueName() const override;
    void itemSelectionChanged(bool isNowSelected) override;

protected:
    void createSubItems() override;
};
