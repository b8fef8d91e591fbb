#include "ui/MoviesFolderMove.h"

#include "engine/LeftoverFiles.h"
#include "engine/SafeFileCopy.h"
#include "frame/PreferencesManager.h"
#include "ui/ProgressTask.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
bool isLeftover(const juce::File& file)
{
    return LeftoverFiles::getTargetOf(file) != juce::File();
}

// Deletes the leftovers below the folder, except those this process still writes.
void removeLeftovers(const juce::File& folder)
{
    juce::Array<juce::File> targets;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles,
                                                           juce::File::FollowSymlinks::no))
        targets.addIfNotAlreadyThere(LeftoverFiles::getTargetOf(entry.getFile()));

    for (const auto& target : targets)
        if (target != juce::File())
            LeftoverFiles::removeFor(target);
}

juce::File getUsersDirectory(const juce::File& moviesRoot)
{
    return moviesRoot.getChildFile("users");
}

// Whether the folder is nothing but folders, however deep: no file, no link,
// and no folder whose content cannot be read (it may hold files).
bool holdsOnlyFolders(const juce::File& folder)
{
    auto isReadableFolder = [](const juce::File& f)
    { return ::access(f.getFullPathName().toRawUTF8(), R_OK | X_OK) == 0; };

    if (!isReadableFolder(folder))
        return false;

    for (const auto& entry : juce::RangedDirectoryIterator(
             folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();

        if (!entry.isDirectory() || file.isSymbolicLink() || !isReadableFolder(file))
            return false;
    }

    return true;
}

// Deletes the folder and the empty folders below it, deepest first; a folder
// that holds anything stays.
void removeEmptyFolders(const juce::File& folder)
{
    juce::Array<juce::File> folders;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findDirectories,
                                                           juce::File::FollowSymlinks::no))
        folders.add(entry.getFile());

    folders.sort();
    for (int i = folders.size(); --i >= 0;)
        folders.getReference(i).deleteFile();

    folder.deleteFile();
}

bool renameFolder(const juce::File& from, const juce::File& to)
{
    return std::rename(from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

// Deletes every file below `folder` that lies whole at the same place below
// `wholeIn`, then the folders this emptied, `folder` itself included.
void removeWholeDuplicates(const juce::File& folder, const juce::File& wholeIn)
{
    juce::Array<juce::File> duplicates, folders;

    for (const auto& entry : juce::RangedDirectoryIterator(
             folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();

        if (entry.isDirectory())
            folders.add(file);
        else if (!file.isSymbolicLink() &&
                 ProgressTask::isCopyWhole(file, wholeIn.getChildFile(file.getRelativePathFrom(folder))))
            duplicates.add(file);
    }

    for (const auto& file : duplicates)
        file.deleteFile();

    // Deepest first; a folder that still holds anything stays.
    folders.sort();
    for (int i = folders.size(); --i >= 0;)
        folders.getReference(i).deleteFile();

    folder.deleteFile();
}
} // namespace

MoviesFolderMove::MoviesFolderMove(const juce::File& oldRoot, const juce::File& newRoot)
    : oldMoviesRoot(oldRoot), newMoviesRoot(newRoot), sourceDirectory(getUsersDirectory(oldRoot)),
      targetDirectory(getUsersDirectory(newRoot))
{
}

bool MoviesFolderMove::run(const std::function<bool()>& runCopy)
{
    auto* preferences = PreferencesManager::getInstance();

    // Without the note a kill after the rename would hide every chapter.
    if (!preferences->setMoviesRootDirectory(oldMoviesRoot, newMoviesRoot))
        return true;

    const bool finished = runCopy();

    if (!succeeded)
    {
        preferences->setMoviesRootDirectory(oldMoviesRoot, {});
        return finished;
    }

    // The originals go only once the new place is stored; when it cannot be,
    // they stay, and the next start deletes them once the note is written.
    if (preferences->setMoviesRootDirectory(newMoviesRoot, oldMoviesRoot))
    {
        removeWholeDuplicates(sourceDirectory, targetDirectory);
        preferences->setMoviesRootDirectory(newMoviesRoot, {});
    }

    return finished;
}

void MoviesFolderMove::finishInterruptedMove()
{
    auto* preferences = PreferencesManager::getInstance();
    const auto root = preferences->getMoviesRootDirectory();
    const auto other = preferences->getUnfinishedMoveDirectory();

    if (other == juce::File())
        return;

    const auto users = getUsersDirectory(root);
    const auto otherUsers = getUsersDirectory(other);

    // The one rename was done, the new place not yet stored.
    if (!users.isDirectory() && otherUsers.isDirectory())
    {
        preferences->setMoviesRootDirectory(other, {});
        return;
    }

    // Either the copy never ended (the other place holds copies of the stored
    // root's chapters) or the originals were being deleted (the other place
    // holds what is already whole in the stored root): in both cases what the
    // stored root holds whole goes from the other place, and nothing else.
    removeLeftovers(otherUsers);
    removeWholeDuplicates(otherUsers, users);
    preferences->setMoviesRootDirectory(root, {});
}

juce::File MoviesFolderMove::getCanonicalFile(const juce::File& file)
{
    // realpath only resolves what exists: the rest of the path is put back after it.
    juce::StringArray missing;
    auto existing = file;

    while (!existing.exists() && existing.getParentDirectory() != existing)
    {
        missing.insert(0, existing.getFileName());
        existing = existing.getParentDirectory();
    }

    char resolved[PATH_MAX];
    auto result = ::realpath(existing.getFullPathName().toRawUTF8(), resolved) != nullptr
                      ? juce::File(juce::CharPointer_UTF8(resolved))
                      : existing;

    for (const auto& part : missing)
        result = result.getChildFile(part);

    return result;
}

juce::String MoviesFolderMove::getRefusal(const juce::File& source, const juce::File& target)
{
    const auto from = getCanonicalFile(source);
    const auto to = getCanonicalFile(target);

    if (from == to)
        return TRANS("The new folder is the folder that already holds the chapters, under another name.");

    if (to.isAChildOf(from))
        return TRANS("The new folder lies inside the folder that holds the chapters.");

    if (from.isAChildOf(to))
        return TRANS("The folder that holds the chapters lies inside the new folder.");

    // Only the folder the chapters go into counts: the user's own files
    // elsewhere in the new folder stay as they are. Folders without a file in
    // them (what the engine makes for a user when the folder is only chosen)
    // take the chapters in.
    if (to.existsAsFile() || (to.isDirectory() && !holdsOnlyFolders(to)))
        return TRANS(
            "The new folder already has a \"users\" folder with files in it (or a file of that name), "
            "where the chapters would go. Choose a folder without one.");

    return {};
}

bool MoviesFolderMove::copy(const std::function<bool()>& shouldStop,
                            const std::function<void(double)>& setProgress)
{
    // Nothing downloaded yet: there is nothing to move.
    if (!sourceDirectory.isDirectory())
    {
        succeeded = true;
        return true;
    }

    if (!getRefusal(sourceDirectory, targetDirectory).isEmpty())
        return false;

    const auto parent = targetDirectory.getParentDirectory();
    if (!parent.isDirectory() && !parent.createDirectory().wasOk())
        return false;

    // Leftovers of a kill are not carried to the new place.
    removeLeftovers(sourceDirectory);

    // One rename moves everything at once when both lie on one file system;
    // an empty target folder is replaced by it. A target of empty folders
    // only is cleared for it (its folders hold nothing to keep); on another
    // file system the copy merges into them.
    bool renamed = renameFolder(sourceDirectory, targetDirectory);

    if (!renamed && (errno == ENOTEMPTY || errno == EEXIST))
    {
        removeEmptyFolders(targetDirectory);
        renamed = renameFolder(sourceDirectory, targetDirectory);
    }

    if (renamed)
    {
        succeeded = true;
        return true;
    }

    if (!internal_copyAll(shouldStop, setProgress))
    {
        internal_undoCopy();
        return false;
    }

    succeeded = true;
    return true;
}

bool MoviesFolderMove::internal_copyAll(const std::function<bool()>& shouldStop,
                                        const std::function<void(double)>& setProgress)
{
    juce::int64 totalBytes = 0, copiedBytes = 0;

    for (const auto& entry : juce::RangedDirectoryIterator(sourceDirectory, true, "*", juce::File::findFiles,
                                                           juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();
        if (isLeftover(file) || file.isSymbolicLink())
            continue;

        sourceFiles.add(file);
        totalBytes += file.getSize();
    }

    if (!targetDirectory.isDirectory())
    {
        if (!targetDirectory.createDirectory().wasOk())
            return false;
        createdDirectories.add(targetDirectory);
    }

    for (const auto& file : sourceFiles)
    {
        // Stops between two files only: a file is either whole in both places or only in the old one.
        if (shouldStop())
            return false;

        setProgress(totalBytes > 0 ? (double)copiedBytes / (double)totalBytes : 0.0);

        const auto target = targetDirectory.getChildFile(file.getRelativePathFrom(sourceDirectory));
        const auto folder = target.getParentDirectory();

        if (!folder.isDirectory())
        {
            // Parents first, so that each made folder is noted for the undo.
            juce::Array<juce::File> missing;
            for (auto f = folder; !f.isDirectory() && f != targetDirectory; f = f.getParentDirectory())
                missing.insert(0, f);

            for (const auto& f : missing)
            {
                if (!f.createDirectory().wasOk())
                    return false;
                createdDirectories.add(f);
            }
        }

        if (!SafeFileCopy::copy(file, target))
            return false;

        copiedFiles.add(target);

        if (!ProgressTask::isCopyWhole(file, target))
            return false;

        copiedBytes += file.getSize();
    }

    return true;
}

void MoviesFolderMove::internal_undoCopy()
{
    for (const auto& file : copiedFiles)
        file.deleteFile();

    // Deepest first; a folder that still holds anything stays.
    for (int i = createdDirectories.size(); --i >= 0;)
        createdDirectories.getReference(i).deleteFile();
}
