#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Moves the folder of downloaded chapters (the "users" folder of the movies
// root folder) to a new root, so that no chapter is ever lost: one rename when
// both places share a file system; otherwise every file is copied, checked
// against its original, and only when all of them arrived whole are the
// originals deleted. A failed or cancelled copy removes what it made and
// leaves the old folder as it was. Leftover temporary files of the old folder
// are not carried over.
//
// The preferences follow each step: the other folder is noted before the move
// starts, the new root is stored once the chapters are whole there, and the
// note goes when the originals are deleted. A kill at any moment thus leaves
// every chapter whole in one of the two places, and the next start
// (finishInterruptedMove) undoes the copy or finishes the deletion.
//
// The file work only; MoveDirectoryTask shows it in a progress window.
class MoviesFolderMove
{
public:
    MoviesFolderMove(const juce::File& oldMoviesRoot, const juce::File& newMoviesRoot);

    // Message thread: the move with the preferences following it. `runCopy`
    // calls copy() (on this thread or another) and returns false when the
    // user cancelled; so does this.
    bool run(const std::function<bool()>& runCopy);

    // The rename, or the copy and its check, into the new place; false when
    // it did not happen (then nothing of it is left). `shouldStop` is asked
    // between two files.
    bool copy(const std::function<bool()>& shouldStop, const std::function<void(double)>& setProgress);

    // Read once the move has ended: whether the chapters are now in the new place.
    bool hasSucceeded() const { return succeeded; }

    // At start-up, before the engine looks for chapters: ends a move that a
    // kill cut short, so that the chapters are in the stored root folder only.
    static void finishInterruptedMove();

    // Why the move must not be done (translated), or empty when it may: the
    // two folders are the same through another path, one lies inside the
    // other, or the target holds a file somewhere below it (a target of
    // folders without files takes the chapters in).
    static juce::String getRefusal(const juce::File& sourceDirectory, const juce::File& targetDirectory);

    // The path with every link and "." or ".." resolved, as far as it exists.
    static juce::File getCanonicalFile(const juce::File& file);

private:
    bool internal_copyAll(const std::function<bool()>& shouldStop,
                          const std::function<void(double)>& setProgress);
    void internal_undoCopy();

    juce::File oldMoviesRoot;
    juce::File newMoviesRoot;
    juce::File sourceDirectory;
    juce::File targetDirectory;
    bool succeeded = false;

    juce::Array<juce::File> sourceFiles;
    juce::Array<juce::File> copiedFiles;
    juce::Array<juce::File> createdDirectories;

    JUCE_DECLARE_NON_COPYABLE(MoviesFolderMove)
};
