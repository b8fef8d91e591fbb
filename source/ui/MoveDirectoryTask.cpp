/*
 * Runs a MoviesFolderMove in the progress window: runMove gives the move the modal run as its copy
 * step, and the worker's run() does the copy.
 */
#include "ui/MoveDirectoryTask.h"

MoveDirectoryTask::MoveDirectoryTask(const juce::String& title, const juce::File& oldRoot,
                                     const juce::File& newRoot, const juce::String& error)
    : ProgressTask(title, true, true), move(oldRoot, newRoot), errorText(error)
{
}

bool MoveDirectoryTask::runMove()
{
    return move.run([this] { return runTask(); });
}

void MoveDirectoryTask::run()
{
    move.copy([this] { return !mayStartNextFile(); }, [this](double fraction) { setProgress(fraction); });
}
