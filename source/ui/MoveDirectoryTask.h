#pragma once

#include "ui/MoviesFolderMove.h"
#include "ui/ProgressTask.h"

// The move of the movies root folder (MoviesFolderMove) in a progress window
// with a cancel button.
class MoveDirectoryTask : public ProgressTask
{
public:
    MoveDirectoryTask(const juce::String& title, const juce::File& oldMoviesRoot,
                      const juce::File& newMoviesRoot, const juce::String& errorText);
    ~MoveDirectoryTask() override = default;

    // Message thread: runs the move with the window up; false when the user cancelled.
    bool runMove();

    // Read once the task has ended: whether the chapters are now in the
    // target folder, and the text to show when they are not.
    bool hasSucceeded() const { return move.hasSucceeded(); }
    const juce::String& getErrorText() const { return errorText; }

private:
    void run() override;

    MoviesFolderMove move;
    juce::String errorText;

    JUCE_DECLARE_NON_COPYABLE(MoveDirectoryTask)
};
