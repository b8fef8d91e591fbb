// A downloaded chapter's files: backup into a folder the user chose, restore
// from it, and removal from this computer.
#include "engine/Core.h"

#include "engine/DownloadThread.h"
#include "engine/LeftoverFiles.h"
#include "engine/SafeFileCopy.h"
#include "frame/ApplicationConstants.h"

namespace
{
// Copies the file into the folder under its own name, creating the folder.
// A copy that a kill cut short goes first: only its own name is looked for,
// since the folder is the user's and may hold anything.
bool copyInto(const juce::File& file, const juce::File& folder)
{
    const auto folderMade = folder.createDirectory().wasOk();
    const auto target = folder.getChildFile(file.getFileName());
    LeftoverFiles::removeFor(target);
    return SafeFileCopy::copy(file, target) && folderMade;
}
} // namespace

bool Core::backupMovieFile(const juce::String& movieId, const juce::File& backupDirectory) const
{
    const juce::ScopedReadLock readLock(lock);
    const auto movieFile = internal_getMovieFile(movieId);

    if (movieFile == juce::File() || backupDirectory == juce::File())
        return false;

    // The info file is copied even when the movie's copy failed.
    auto succeeded = copyInto(movieFile, backupDirectory);
    const auto infoFile = internal_getMovieInfoFile(movieId);

    if (infoFile.existsAsFile())
        succeeded = copyInto(infoFile, backupDirectory) && succeeded;

    return succeeded;
}

bool Core::restoreMovieFile(const juce::String& movieId, const juce::File& backupDirectory, bool notify)
{
    const juce::ScopedWriteLock writeLock(lock);
    const auto movieFile = internal_getMovieFile(movieId);
    const auto infoFile = internal_getMovieInfoFile(movieId);

    if (movieFile == juce::File() || backupDirectory == juce::File())
        return false;

    // The download would rename its movie over the copy, or take the copy
    // for the version it fetched.
    if (moviesBeingDownloaded.count(movieFile) > 0)
        return false;

    // What a restore or a download that a kill cut short left beside them.
    LeftoverFiles::removeFor(movieFile);
    LeftoverFiles::removeFor(infoFile);

    auto succeeded = movieFile.getParentDirectory().createDirectory().wasOk() &&
                     SafeFileCopy::copy(backupDirectory.getChildFile(movieFile.getFileName()), movieFile);

    const auto infoSource = backupDirectory.getChildFile(infoFile.getFileName());

    if (infoSource.exists())
        succeeded = infoFile.getParentDirectory().createDirectory().wasOk() &&
                    SafeFileCopy::copy(infoSource, infoFile) && succeeded;

    // Whatever arrived is what the chapter now has.
    internal_updateMovieFileAvailability(movieId);
    internal_updateMovieInfoFromFile(movieId);

    if (succeeded && notify)
        internal_sendAction(ApplicationConstants::s_actionMovieFilesRestored, {movieId});

    return succeeded;
}

bool Core::removeMovie(const juce::String& movieId, bool notify)
{
    // Until the lock finds no download of the chapter waiting or running:
    // one queued by another thread meanwhile ends as well.
    for (;;)
    {
        std::unique_ptr<DownloadThread> download;

        {
            const juce::ScopedWriteLock writeLock(lock);

            if (internal_findLocalInfo(movieId) == nullptr)
                return false;

            download = internal_takeUnfinishedDownload(movieId);

            if (download == nullptr)
            {
                internal_removeMovieFiles(movieId, notify);
                return true;
            }
        }

        endTakenDownload(std::move(download), notify);
    }
}

void Core::internal_removeMovieFiles(const juce::String& movieId, bool notify)
{
    setYetToBeSeen(movieId, false, false);

    // Only a folder directly inside the user's folder is ever deleted; an id
    // that cannot name one has no folder at all.
    const auto movieDirectory = internal_getMovieDirectory(movieId);
    const auto userDirectory = internal_getUserDirectory();

    if (movieDirectory != juce::File() && movieDirectory.getParentDirectory() == userDirectory &&
        userDirectory.isAChildOf(usersDirectory))
        movieDirectory.deleteRecursively();

    // With the folder gone there is nothing to read: the markers, the
    // favourite flag and the date stay as they are in memory.
    internal_updateMovieFileAvailability(movieId);
    internal_updateMovieInfoFromFile(movieId);

    if (notify)
        internal_sendAction(ApplicationConstants::s_actionMovieFilesRemoved, {movieId});
}
