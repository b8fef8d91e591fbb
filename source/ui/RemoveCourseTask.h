#pragma once

#include "ui/ProgressTask.h"

class Core;
class MainWindow;

// Removes the downloaded files of every chapter of a course, lesson by
// lesson; each lesson takes an equal share of the progress bar. The chapters
// are the movie ids taken before the question was asked.
class RemoveCourseTask : public ProgressTask
{
public:
    RemoveCourseTask(const juce::Array<juce::StringArray>& movieIdsByLesson, Core* core,
                     MainWindow* mainWindow);
    ~RemoveCourseTask() override = default;

    void run() override;

private:
    juce::Array<juce::StringArray> movieIdsByLesson;
    Core* core;
    MainWindow* mainWindow;

    JUCE_DECLARE_NON_COPYABLE(RemoveCourseTask)
};
