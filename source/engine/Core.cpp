/*
 * Keeps the current catalog, the users' folder and, for each distinct movie id the catalog lists,
 * a MovieLocalInfo telling what of that chapter is stored on disk. Public methods take the
 * read-write lock and call internal_ counterparts, which take no lock themselves, so that methods
 * already holding it, such as setCatalog and setUsersDirectory, can chain them. Changing the
 * catalog or the users' folder rebuilds every local info from one listing of the user's folder and
 * may broadcast an action message built as a token list. Each Core sits in a shared instance list
 * while it lives, and its extras thread runs from construction until destruction.
 */
#include "engine/Core.h"

#include "engine/DownloadExtrasThread.h"
#include "engine/DownloadThread.h"
#include "engine/LeftoverFiles.h"
#include "engine/SafeDirectory.h"
#include "engine/SafePath.h"
#include "engine/ThreadStop.h"
#include "engine/UpdateSearchDatabaseThread.h"
#include "frame/ApplicationConstants.h"
#include "zt/TokenList.h"

#include <unordered_set>

Core::Core() : extrasThread(std::make_unique<DownloadExtrasThread>(this))
{
    // Registered first, so the shared list holds this Core before its thread starts and the search
    // database opens.
    getInstances().add(this);

    // As the download threads: low, but not SCHED_IDLE (the toolkit's lowest).
    extrasThread->startThread(juce::Thread::Priority::low);
    internal_openSearchDatabase(false);
}

Core::~Core()
{
    // The threads end before anything they use is freed.
    ThreadStop::stopAndWait(*extrasThread, 10000);
    // Downloads stop next and search shuts down, and only then are the local infos cleared.
    internal_stopAllDownloads();

    internal_shutDownSearch();
    localInfos.clear();
    // Taken off the shared list only after its threads have stopped.
    getInstances().removeFirstMatchingValue(this);
    extrasThread.reset();
}

juce::Array<Core*, juce::CriticalSection>& Core::getInstances()
{
    // A function-local static, built on first use; its CriticalSection guards adds and removals
    // made from any thread.
    static juce::Array<Core*, juce::CriticalSection> instances;
    return instances;
}

//==============================================================================
bool Core::setCatalog(const Catalog* newCatalog, bool notify)
{
    const juce::ScopedWriteLock writeLock(lock);

    // A null catalog changes nothing and is not taken over.
    if (newCatalog == nullptr)
        return false;

    // Resetting the unique_ptr to the pointer it already holds would delete the catalog in use, so
    // the same catalog is reported as accepted and left alone.
    if (newCatalog == catalog.get())
        return true;

    // From here Core owns newCatalog and deletes the one it replaces.
    catalog.reset(newCatalog);

    const auto userDirectory = internal_getUserDirectory();

    // A catalog without identity has no user folder, so nothing is created.
    if (userDirectory != juce::File())
        userDirectory.createDirectory();

    // Rebuilt while the write lock is held, so no reader sees infos of the old catalog beside the
    // new one.
    internal_rebuildAllMoviesInfo();
    internal_queueCourseExtras();

    if (notify)
        internal_sendAction(ApplicationConstants::s_actionCatalogChanged);

    return true;
}

bool Core::setUsersDirectory(const juce::File& directory, bool notify)
{
    const juce::ScopedWriteLock writeLock(lock);

    // The same folder skips the rebuild and sends no notification.
    if (directory == usersDirectory)
        return true;

    usersDirectory = directory;

    const auto userDirectory = internal_getUserDirectory();

    if (userDirectory != juce::File())
        userDirectory.createDirectory();

    internal_rebuildAllMoviesInfo();

    if (notify)
        internal_sendAction(ApplicationConstants::s_actionUsersDirectoryChanged);

    return true;
}

//==============================================================================
juce::File Core::getUserDirectory() const
{
    const juce::ScopedReadLock readLock(lock);
    return internal_getUserDirectory();
}

juce::File Core::getMovieDirectory(const juce::String& movieId) const
{
    const juce::ScopedReadLock readLock(lock);
    return internal_getMovieDirectory(movieId);
}

juce::File Core::getMovieFile(const juce::String& movieId) const
{
    const juce::ScopedReadLock readLock(lock);
    return internal_getMovieFile(movieId);
}

juce::File Core::internal_getUserDirectory() const
{
    // No catalog, or one with an empty user id, means no user folder; every path derived from it
    // then comes out as juce::File().
    if (catalog == nullptr || !catalog->hasIdentity())
        return {};

    return internal_getSafeChild(usersDirectory, "User", catalog->getUserId(), SafePath::Form::legal);
}

juce::File Core::internal_getMovieDirectory(const juce::String& movieId) const
{
    // Only movie ids the current catalog lists have a folder; any other id gives juce::File().
    if (internal_findLocalInfo(movieId) == nullptr)
        return {};

    return internal_getSafeChild(internal_getUserDirectory(), "Chapter", movieId, SafePath::Form::legal);
}

juce::File Core::internal_getSafeChild(const juce::File& parent, const juce::String& kind,
                                       const juce::String& id, SafePath::Form form) const
{
    juce::String refusal;
    const auto child = SafePath::getChild(parent, id, form, &refusal);

    if (refusal.isNotEmpty())
    {
        // A lock of its own, because callers may hold only the shared read lock, and several of
        // them can reach this at once.
        const juce::ScopedLock sl(refusedIdsLock);

        // insert reports true only the first time a kind and id pair is refused, so each refusal
        // is logged once per Core; JSON::toString quotes and escapes the id in the log line.
        if (refusedIds.insert(kind + ":" + id).second)
            juce::Logger::writeToLog(kind + " id " + juce::JSON::toString(id) +
                                     " cannot name a folder, so nothing of it is stored: " + refusal);
    }

    return child;
}

namespace
{
// A chapter's movie and info files, named after its folder.
juce::File getMovieFileIn(const juce::File& directory, const juce::String& folderName)
{
    // An empty directory gives an empty file, so callers need not test for it.
    return directory != juce::File() ? directory.getChildFile(folderName + ".bin") : juce::File();
}

juce::File getMovieInfoFileIn(const juce::File& directory, const juce::String& folderName)
{
    return directory != juce::File() ? directory.getChildFile(folderName + ".xml") : juce::File();
}
} // namespace

juce::File Core::internal_getMovieFile(const juce::String& movieId) const
{
    return getMovieFileIn(internal_getMovieDirectory(movieId), SafePath::getName(movieId));
}

juce::File Core::internal_getMovieInfoFile(const juce::String& movieId) const
{
    return getMovieInfoFileIn(internal_getMovieDirectory(movieId), SafePath::getName(movieId));
}

MovieLocalInfo* Core::internal_findLocalInfo(const juce::String& movieId) const
{
    const auto found = localInfos.find(movieId);
    return found != localInfos.end() ? found->second.get() : nullptr;
}

//==============================================================================
void Core::internal_rebuildAllMoviesInfo()
{
    // Every info is dropped first, so a movie id the catalog no longer lists keeps no info.
    localInfos.clear();

    if (catalog == nullptr)
        return;

    // The user's folder is listed once: a chapter whose folder is not in it
    // has no file to look for, which spares most chapters of a large catalog
    // every file-system call.
    std::unordered_set<juce::String> folders;
    const auto userDirectory = internal_getUserDirectory();

    if (userDirectory != juce::File())
        for (const auto& name : SafeDirectory::findChildNames(userDirectory, juce::File::findDirectories))
            folders.insert(name);

    for (int c = 0; c < catalog->getNumCourses(); ++c)
    {
        for (int l = 0; l < catalog->getNumLessons(c); ++l)
        {
            for (int ch = 0; ch < catalog->getNumChapters(c, l); ++ch)
            {
                const auto movieId = catalog->getMovieId(c, l, ch);

                // emplace keeps the first entry of a repeated movie id, and the repeat is skipped
                // so its files are not read twice.
                const auto added = localInfos.emplace(movieId, std::make_unique<MovieLocalInfo>());

                if (!added.second)
                    continue;

                const auto name = SafePath::getName(movieId);

                // A chapter with no folder keeps the default info.
                if (folders.count(name) == 0)
                    continue;

                // One listing of the chapter's folder tells which of its
                // files are there.
                const auto folder = userDirectory.getChildFile(name);
                const auto movieFile = getMovieFileIn(folder, name);
                const auto infoFile = getMovieInfoFileIn(folder, name);
                const auto names = SafeDirectory::findChildNames(folder, juce::File::findFiles);
                auto& info = *added.first->second;
                // Availability comes from the listing rather than from a file-system call per
                // file.
                info.setMovieFileAvailable(names.contains(movieFile.getFileName()));

                if (names.contains(infoFile.getFileName()))
                    info.readFromFile(infoFile);

                // What a process killed while it wrote the chapter's files
                // left beside them; a transfer of this process keeps its own.
                LeftoverFiles::removeFor({movieFile, infoFile}, names);
            }
        }
    }
}

bool Core::internal_updateMovieFileAvailability(const juce::String& movieId)
{
    auto* info = internal_findLocalInfo(movieId);

    if (info == nullptr)
        return false;

    // Without a user folder the movie file is juce::File(), which never exists.
    return info->setMovieFileAvailable(internal_getMovieFile(movieId).existsAsFile());
}

bool Core::internal_updateMovieInfoFromFile(const juce::String& movieId)
{
    auto* info = internal_findLocalInfo(movieId);

    if (info == nullptr)
        return false;

    const auto infoFile = internal_getMovieInfoFile(movieId);

    // A missing info file is no failure: the info keeps what it holds and true is returned.
    if (!infoFile.existsAsFile())
        return true;

    return info->readFromFile(infoFile);
}

bool Core::internal_updateMovieInfoFile(const juce::String& movieId)
{
    const auto* info = internal_findLocalInfo(movieId);
    const auto infoFile = internal_getMovieInfoFile(movieId);

    if (info == nullptr || infoFile == juce::File())
        return false;

    // The chapter folder may not exist yet, so it is created first; if that fails, false is
    // returned before any write.
    if (!infoFile.getParentDirectory().createDirectory().wasOk())
        return false;

    return info->writeToFile(infoFile);
}

void Core::internal_sendAction(const juce::String& code, const juce::StringArray& arguments) const
{
    zt::TokenList message;
    // The action code is the first token, and the arguments follow in order.
    message.addToken(code);

    for (const auto& argument : arguments)
        message.addToken(argument);

    sendActionMessage(message.toString());
}
