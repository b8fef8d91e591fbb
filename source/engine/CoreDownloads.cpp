// The download queue: listing, starting, observing and removing chapter
// downloads. Lock order: the Core lock, then the list lock; a download
// thread is stopped and deleted only once the Core lock is released, because
// an ending thread takes that lock to report its end.
#include "engine/Core.h"

#include "engine/DownloadThread.h"
#include "engine/HttpGet.h"
#include "engine/ThreadStop.h"
#include "frame/ApplicationConstants.h"

#include <vector>

namespace
{
// One path segment of the download address: every character that could end
// the segment or the path is escaped, and "." and ".." are written so that
// no one reads them as a step through the folders.
juce::String encodeSegment(const juce::String& id)
{
    if (id == "." || id == "..")
        return id.replace(".", "%2E");

    return juce::URL::addEscapeChars(id, false, false);
}
} // namespace

bool Core::appendDownload(const juce::String& courseId, const juce::String& movieId,
                          const juce::String& label, bool notify)
{
    // A finished entry that the new one replaces; deleted once the lock is released.
    std::unique_ptr<DownloadThread> replaced;
    const juce::ScopedWriteLock writeLock(lock);

    const auto index = getDownloadIndex(movieId);

    if (index >= 0)
    {
        const auto status = getDownloadStatus(index);

        if (status == waiting || status == downloading)
            return true;

        replaced = internal_takeDownload(index);

        if (notify)
            internal_sendAction(ApplicationConstants::s_actionMovieDownloadListChanged);
    }

    if (catalog == nullptr || !catalog->hasIdentity())
        return false;

    const auto baseAddress = catalog->getBaseUrl();
    const auto movieFile = internal_getMovieFile(movieId);

    if (!HttpGet::isWebAddress(baseAddress))
    {
        juce::Logger::writeToLog("movieid: " + movieId +
                                 " - Download refused (address is not http or https)");
        return false;
    }

    if (movieFile == juce::File())
        return false;

    const juce::URL address(baseAddress + encodeSegment(courseId) + "/" + encodeSegment(movieId) + "/" +
                            encodeSegment(movieId) + ".bin");

    {
        const juce::ScopedLock listLock(downloads.getLock());
        downloads.add(new DownloadThread(movieId, this, movieId, label, movieFile, address, notify));
        internal_startNextDownload();
    }

    if (notify)
        internal_sendAction(ApplicationConstants::s_actionMovieDownloadListChanged);

    return true;
}

int Core::getNumDownloads() const
{
    const juce::ScopedReadLock readLock(lock);
    return downloads.size();
}

int Core::getDownloadIndex(const juce::String& movieId) const
{
    const juce::ScopedReadLock readLock(lock);
    const juce::ScopedLock listLock(downloads.getLock());

    for (int i = 0; i < downloads.size(); ++i)
        if (downloads.getUnchecked(i)->getMovieId() == movieId)
            return i;

    return -1;
}

Core::DownloadStatus Core::getDownloadStatus(int index) const
{
    const juce::ScopedReadLock readLock(lock);
    const juce::ScopedLock listLock(downloads.getLock());
    const auto* entry = downloads[index];
    return entry != nullptr ? entry->getStatus() : waiting;
}

juce::String Core::getDownloadLabel(int index) const
{
    const juce::ScopedReadLock readLock(lock);
    const juce::ScopedLock listLock(downloads.getLock());
    const auto* entry = downloads[index];
    return entry != nullptr ? entry->getLabel() : juce::String();
}

float Core::getDownloadProgress(int index) const
{
    const juce::ScopedReadLock readLock(lock);
    const juce::ScopedLock listLock(downloads.getLock());
    const auto* entry = downloads[index];
    return entry != nullptr ? entry->getProgress() : 0.0f;
}

bool Core::removeDownload(int index, bool notify)
{
    std::unique_ptr<DownloadThread> removed;

    {
        const juce::ScopedWriteLock writeLock(lock);
        removed = internal_takeDownload(index);
    }

    endTakenDownload(std::move(removed), notify);
    return true;
}

void Core::endTakenDownload(std::unique_ptr<DownloadThread> taken, bool notify)
{
    // The removed transfer ends before the next one starts, so that two never
    // run at once; it sees the stop request within about a second.
    taken.reset();

    {
        const juce::ScopedWriteLock writeLock(lock);
        const juce::ScopedLock listLock(downloads.getLock());
        internal_startNextDownload();
    }

    if (notify)
        internal_sendAction(ApplicationConstants::s_actionMovieDownloadListChanged);
}

bool Core::removeCompletedDownloads(bool notify)
{
    std::vector<std::unique_ptr<DownloadThread>> removed;

    {
        const juce::ScopedWriteLock writeLock(lock);

        for (int i = getNumDownloads(); --i >= 0;)
        {
            const auto status = getDownloadStatus(i);

            if (status == completed || status == failed)
                removed.push_back(internal_takeDownload(i));
        }
    }

    // Finished threads end at once, apart from a report still on its way.
    const auto numRemoved = removed.size();
    removed.clear();

    if (notify)
        for (size_t i = 0; i < numRemoved; ++i)
            internal_sendAction(ApplicationConstants::s_actionMovieDownloadListChanged);

    return numRemoved > 0;
}

void Core::downloadProgressCallback(juce::String movieId, DownloadStatus status, DownloadError error,
                                    bool notify, const juce::File& movieFile, juce::Time checkedDate)
{
    if (status == downloading)
    {
        internal_sendAction(ApplicationConstants::s_actionMovieDownloadProgress, {movieId});
        return;
    }

    if (status != completed && status != failed)
        return;

    const juce::ScopedWriteLock writeLock(lock);

    if (const auto running = moviesBeingDownloaded.find(movieFile); running != moviesBeingDownloaded.end())
        moviesBeingDownloaded.erase(running);

    // At every end: a failed update leaves the earlier movie in place, and a
    // movie deleted meanwhile shows as gone.
    internal_updateMovieFileAvailability(movieId);

    if (status == completed)
    {
        // The chapter's place on disk may have changed since the entry was
        // queued (another users folder, another user): the movie went where
        // the entry began, and only that folder's info file is about it. A
        // movie removed between its rename and this report stays removed:
        // no info file brings its folder back.
        if (movieFile != internal_getMovieFile(movieId))
        {
            internal_updateMovieInfoFileOfOtherFolder(movieId, movieFile, checkedDate);
        }
        else if (auto* info = internal_findLocalInfo(movieId);
                 info != nullptr && info->isMovieFileAvailable())
        {
            info->setMovieDate(checkedDate);
            info->setYetToBeSeen(true);
            internal_updateMovieInfoFile(movieId);
        }
    }

    if (error != abortedByUser)
    {
        const juce::ScopedLock listLock(downloads.getLock());
        internal_startNextDownload();
    }

    if (notify)
        internal_sendAction(ApplicationConstants::s_actionMovieFileDownloadFinished, {movieId});
}

// Marks the movie of a folder the engine no longer shows as the version it
// was checked against and not yet seen, keeping that folder's markers and
// flags, so that the folder is right when the user returns to it. An info
// file that cannot be read is left as it is rather than replaced by a blank
// one.
bool Core::internal_updateMovieInfoFileOfOtherFolder(const juce::String& movieId, const juce::File& movieFile,
                                                     juce::Time checkedDate)
{
    if (!movieFile.existsAsFile())
        return false;

    const auto infoFile = movieFile.getSiblingFile(SafePath::getName(movieId) + ".xml");
    MovieLocalInfo info;

    if (infoFile.exists() && !info.readFromFile(infoFile))
    {
        juce::Logger::writeToLog("movieid: " + movieId + " - Info file left unchanged (cannot read it): " +
                                 infoFile.getFullPathName());
        return false;
    }

    info.setMovieDate(checkedDate);
    info.setYetToBeSeen(true);
    return info.writeToFile(infoFile);
}

//==============================================================================
// Starts the first waiting entry unless one is downloading. Entries are
// marked as downloading when started, under the list lock and the write lock
// (held by the caller), so a report that arrives late never starts a second
// transfer.
void Core::internal_startNextDownload()
{
    if (downloadsClosed)
        return;

    for (auto* entry : downloads)
        if (entry->getStatus() == downloading)
            return;

    for (auto* entry : downloads)
    {
        if (entry->getStatus() == waiting)
        {
            moviesBeingDownloaded.insert(entry->getMovieFile());
            entry->start();
            return;
        }
    }
}

std::unique_ptr<DownloadThread> Core::internal_takeDownload(int index)
{
    const juce::ScopedLock listLock(downloads.getLock());
    return std::unique_ptr<DownloadThread>(downloads.removeAndReturn(index));
}

// The movie's entry when it is waiting or downloading; a finished one stays listed.
std::unique_ptr<DownloadThread> Core::internal_takeUnfinishedDownload(const juce::String& movieId)
{
    const auto index = getDownloadIndex(movieId);

    if (index < 0)
        return nullptr;

    const auto status = getDownloadStatus(index);
    return status == waiting || status == downloading ? internal_takeDownload(index) : nullptr;
}

// Without the Core lock: an ending thread takes it to report.
void Core::internal_stopAllDownloads()
{
    juce::Array<DownloadThread*> entries;

    {
        const juce::ScopedLock listLock(downloads.getLock());
        downloadsClosed = true;
        entries.addArray(downloads.begin(), downloads.size());
    }

    for (auto* entry : entries)
        ThreadStop::stopAndWait(*entry, 10000);

    downloads.clear();
}
