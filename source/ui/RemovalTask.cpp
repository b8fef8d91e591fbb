/*
 * Removes chapters on the worker thread, then tells the window on the message thread about each
 * removal.
 */
#include "ui/RemovalTask.h"

#include "engine/Core.h"
#include "ui/MainWindow.h"

RemovalTask::RemovalTask(const juce::String& title, Core* engine, MainWindow* window)
    : ProgressTask(title, true, true), core(engine), mainWindow(window)
{
}

bool RemovalTask::removeChapter(const juce::String& movieId)
{
    core->removeMovie(movieId, true);

    // The pointer turns null if the window is deleted before the call runs, so the call then does
    // nothing; false means the task was asked to stop first.
    const juce::Component::SafePointer<MainWindow> window(mainWindow);
    return runOnMessageThread(
        [window, movieId]
        {
            if (window != nullptr)
                window->chapterFilesRemoved(movieId);
        });
}
