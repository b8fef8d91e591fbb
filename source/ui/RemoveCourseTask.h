#pragma once

#include "ui/RemovalTask.h"

// Removes the downloaded files of every chapter of a course, lesson by
// lesson; each lesson takes an equal share of the progress bar. The chapters
// are the movie ids taken before the question was asked.
class RemoveCourseTask : public RemovalTask
{
public:
    RemoveCourseTask(const juce::Array<juce::StringArray>& movieIdsByLesson, Core* core,
                     MainWindow* mainWindow);
    ~RemoveCourseTask() override = default;

    void run() override;

private:
    juce::Array<juce::StringArray> movieIdsByLesson;

    JUCE_DECLARE_NON_COPYABLE(RemoveCourseTask)
};
