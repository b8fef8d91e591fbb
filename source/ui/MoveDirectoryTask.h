#pragma once

#include "ui/ProgressTask.h"

// Moves the folder of downloaded chapters to a new place, so that no chapter
// is ever lost: one rename when both places share a file system; otherwise
// every file is copied, checked against its original, and only when all of
// them arrived whole are the originals deleted. A failed or cancelled copy
// removes what it made and leaves the old folder as it was. Leftover
// temporary files of the old folder are not carried over.
class MoveDirectoryTask : public ProgressTask
{
public:
    MoveDirectoryTask(const juce::String& title, const juce::File& sourceDirectory,
                      const juce::File& targetDirectory, const juce::String& errorText);
    ~MoveDirectoryTask() override = default;

    void run() override;

    // Read once the task has ended: whether the chapters are now in the
    // target folder, and the text to show when they are not.
    bool hasSucceeded() const { return succeeded; }
    const juce::String& getErrorText() const { return errorText; }

    // Why the move must not be done (translated), or empty when it may: the
    // two folders are the same through another path, one lies inside the
    // other, or the target already holds files.
    static juce::String getRefusal(const juce::File& sourceDirectory, const juce::File& targetDirectory);

    // The path with every link and "." or ".." resolved, as far as it exists.
    static juce::File getCanonicalFile(const juce::File& file);

private:
    bool internal_copyAll();
    void internal_undoCopy();
    void internal_deleteSources();

    juce::File sourceDirectory;
    juce::File targetDirectory;
    juce::String errorText;
    bool succeeded = false;

    juce::Array<juce::File> sourceFiles;
    juce::Array<juce::File> copiedFiles;
    juce::Array<juce::File> createdDirectories;

    JUCE_DECLARE_NON_COPYABLE(MoveDirectoryTask)
};
