#pragma once

#include "ui/ProgressTask.h"

class Core;
class MainWindow;

// The base of the lesson and course removals: removes one chapter's files
// and lets the window give up the chapter's movie, on the message thread,
// before the next chapter goes.
class RemovalTask : public ProgressTask
{
public:
    RemovalTask(const juce::String& title, Core* core, MainWindow* mainWindow);

protected:
    // False when the task was asked to stop meanwhile.
    bool removeChapter(const juce::String& movieId);

    Core* core;
    MainWindow* mainWindow;

private:
    JUCE_DECLARE_NON_COPYABLE(RemovalTask)
};
