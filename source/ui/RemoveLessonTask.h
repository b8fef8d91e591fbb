#pragma once

#include "ui/RemovalTask.h"

// Removes the downloaded files of every chapter of a lesson. The chapters
// are the lesson's movie ids taken before the question was asked, so a
// catalog installed meanwhile cannot turn the task onto other chapters.
class RemoveLessonTask : public RemovalTask
{
public:
    RemoveLessonTask(const juce::StringArray& movieIds, Core* core, MainWindow* mainWindow);
    ~RemoveLessonTask() override = default;

    void run() override;

private:
    juce::StringArray movieIds;

    JUCE_DECLARE_NON_COPYABLE(RemoveLessonTask)
};
