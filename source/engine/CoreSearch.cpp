// The spoken-word search: the index file, its background rebuild and swap,
// and the searches over the index and the user's markers.
#include "engine/Core.h"

#include "engine/SearchIndexQuery.h"
#include "engine/SearchStem.h"
#include "engine/UpdateSearchDatabaseThread.h"
#include "frame/ApplicationConstants.h"
#include "frame/SharedRes.h"

#include <sqlite3.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
juce::File getSearchDatabaseFile()
{
    const auto* shared = SharedRes::getInstance();

    if (shared == nullptr)
        return {};

    return shared->getApplicationDataDirectory().getChildFile(ApplicationConstants::s_searchDatabaseFileName);
}

// Puts the source in the target's place in one step, so that the target is
// always either the old file or the new one, also after a crash.
bool replaceFile(const juce::File& source, const juce::File& target)
{
    if (target == juce::File() ||
        std::rename(source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return false;

    // The rename is durable only once the folder is on disk too.
    const int folder =
        ::open(target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folder >= 0)
    {
        ::fsync(folder);
        ::close(folder);
    }

    return true;
}
} // namespace

//==============================================================================
void Core::updateSearchDatabase(bool notify)
{
    if (updateSearchDatabaseThread != nullptr)
        return;

    updateSearchDatabaseThread = std::make_unique<UpdateSearchDatabaseThread>();
    updateSearchDatabaseThread->notify = notify;
    updateSearchDatabaseThread->owner = this;

    // The lowest priority that still runs on a busy machine (the background
    // one may never run while other programs keep every core busy).
    updateSearchDatabaseThread->startThread(juce::Thread::Priority::low);
}

bool Core::isSearchDatabaseOpen() const
{
    const juce::ScopedLock sl(searchDatabaseLock);
    return searchDatabase != nullptr;
}

void Core::internal_openSearchDatabase(bool notify)
{
    const juce::ScopedLock sl(searchDatabaseLock);

    if (searchDatabase != nullptr)
        return;

    const auto file = getSearchDatabaseFile();

    if (!file.existsAsFile())
        return;

    sqlite3* handle = nullptr;

    // Only ever used under searchDatabaseLock, so SQLite need not lock the
    // connection again for every call.
    const auto flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;

    if (sqlite3_open_v2(file.getFullPathName().toRawUTF8(), &handle, flags, nullptr) != SQLITE_OK)
    {
        sqlite3_close(handle);
        return;
    }

    searchDatabase = handle;

    if (notify)
        internal_sendAction(ApplicationConstants::s_actionSearchDatabaseStateChanged);
}

void Core::internal_closeSearchDatabase(bool notify)
{
    const juce::ScopedLock sl(searchDatabaseLock);

    if (searchDatabase == nullptr)
        return;

    sqlite3_close(searchDatabase);
    searchDatabase = nullptr;

    if (notify)
        internal_sendAction(ApplicationConstants::s_actionSearchDatabaseStateChanged);
}

void Core::searchDatabaseUpdateCompleted(bool updated, juce::File databaseFile, bool notify)
{
    const juce::ScopedLock sl(searchDatabaseLock);

    if (updated && databaseFile.existsAsFile())
    {
        internal_closeSearchDatabase(notify);
        replaceFile(databaseFile, getSearchDatabaseFile());
        internal_openSearchDatabase(notify);
    }

    if (databaseFile != juce::File() && databaseFile.existsAsFile())
        databaseFile.deleteFile();
}

void Core::internal_shutDownSearch()
{
    if (updateSearchDatabaseThread != nullptr)
    {
        updateSearchDatabaseThread->stopThread(10000);
        updateSearchDatabaseThread.reset();
    }

    searchOccurrences.clear();
    internal_closeSearchDatabase(false);
}

//==============================================================================
bool Core::performSearch(const juce::StringArray& keywords, bool notify)
{
    searchKeywords = keywords;
    searchOccurrences.clear();

    if (!keywords.isEmpty())
    {
        {
            // A swap waits for the search, and the search for a swap.
            const juce::ScopedLock sl(searchDatabaseLock);
            SearchIndexQuery::run(searchDatabase, keywords, searchOccurrences);
        }

        internal_searchMarkers(keywords);
    }

    if (notify)
        internal_sendAction(ApplicationConstants::s_actionSearchCompleted);

    return true;
}

void Core::internal_searchMarkers(const juce::StringArray& keywords)
{
    const juce::ScopedReadLock readLock(lock);

    if (catalog == nullptr)
        return;

    juce::StringArray stems;

    for (const auto& keyword : keywords)
        stems.add(SearchStem::make(keyword, false));

    // The local states are those of the installed catalog, one per movie
    // id: a movie listed in two lessons gives each marker's hit once.
    for (const auto& [movieId, info] : localInfos)
    {
        for (int m = 0; m < info->getNumMarkers(); ++m)
        {
            juce::StringArray tokens;
            tokens.addTokens(info->getMarkerText(m), " ", "");
            tokens.removeEmptyStrings(true);

            if (tokens.size() < stems.size())
                continue;

            // Only the first token that starts like the first keyword is tried.
            int first = 0;

            while (first < tokens.size() && !tokens[first].startsWithIgnoreCase(stems[0]))
                ++first;

            if (first + stems.size() > tokens.size())
                continue;

            bool matches = true;

            for (int j = 1; j < stems.size() && matches; ++j)
                matches = tokens[first + j].startsWithIgnoreCase(stems[j]);

            if (matches)
                internal_addSearchOccurrence(movieId, info->getMarkerTime(m));
        }
    }
}

void Core::internal_addSearchOccurrence(const juce::String& movieId, double time)
{
    searchOccurrences[movieId].add(time);
}

//==============================================================================
juce::StringArray Core::getSearchKeywords() const
{
    const juce::ScopedReadLock readLock(lock);
    return searchKeywords;
}

int Core::getNumSearchOccurrences() const
{
    const juce::ScopedReadLock readLock(lock);
    int total = 0;

    for (const auto& entry : searchOccurrences)
        total += entry.second.size();

    return total;
}

int Core::getNumSearchOccurrences(const juce::String& movieId) const
{
    const juce::ScopedReadLock readLock(lock);
    const auto found = searchOccurrences.find(movieId);
    return found != searchOccurrences.end() ? found->second.size() : 0;
}

bool Core::internal_hasSearchOccurrences(const juce::String& movieId) const
{
    const auto found = searchOccurrences.find(movieId);
    return found != searchOccurrences.end() && !found->second.isEmpty();
}

bool Core::hasSearchOccurrences(const juce::String& movieId) const
{
    const juce::ScopedReadLock readLock(lock);
    return internal_hasSearchOccurrences(movieId);
}

bool Core::hasSearchOccurrences(int course, int lesson, int chapter) const
{
    const juce::ScopedReadLock readLock(lock);

    if (catalog == nullptr || !juce::isPositiveAndBelow(chapter, catalog->getNumChapters(course, lesson)))
        return false;

    return internal_hasSearchOccurrences(catalog->getMovieId(course, lesson, chapter));
}

bool Core::hasSearchOccurrences(int course, int lesson) const
{
    const juce::ScopedReadLock readLock(lock);

    if (catalog == nullptr)
        return false;

    for (int ch = 0; ch < catalog->getNumChapters(course, lesson); ++ch)
        if (internal_hasSearchOccurrences(catalog->getMovieId(course, lesson, ch)))
            return true;

    return false;
}

bool Core::hasSearchOccurrences(int course) const
{
    const juce::ScopedReadLock readLock(lock);

    if (catalog == nullptr)
        return false;

    for (int l = 0; l < catalog->getNumLessons(course); ++l)
        if (hasSearchOccurrences(course, l))
            return true;

    return false;
}

double Core::getSearchOccurrenceTime(const juce::String& movieId, int index) const
{
    const juce::ScopedReadLock readLock(lock);
    const auto found = searchOccurrences.find(movieId);
    return found != searchOccurrences.end() ? found->second[index] : 0.0;
}
