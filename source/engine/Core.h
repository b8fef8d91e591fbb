#pragma once

#include "engine/Catalog.h"
#include "engine/MovieLocalInfo.h"
#include "engine/SafePath.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>
#include <set>

class DownloadThread;
class DownloadExtrasThread;
struct sqlite3;
class UpdateSearchDatabaseThread;

// The engine's facade: it owns the installed catalog and every chapter's local
// state, guards them with one re-entrant read/write lock, and reports every
// change as an action message (a token list: code first, then arguments).
//
// Queries take the lock for reading, changes for writing; a thread may take
// it for reading inside its own write, and for writing while it is the only
// reader. Every value handed out is a copy made under the lock. A query by
// index or movie id outside the installed catalog gives the empty value of its
// type (false, 0, -1, "", an empty URL, juce::Time(0)); a setter so called
// changes nothing, writes nothing, sends nothing and returns false.
//
// Every operation that may send a message takes a trailing `notify`: the
// message is sent, while the write lock is still held, only when it is true.
class Core : public juce::ActionBroadcaster
{
public:
    Core();
    ~Core() override;

    // Every engine alive in this process; the application runs the per-process
    // set-up before the first one and the tear-down after the last one.
    static juce::Array<Core*, juce::CriticalSection>& getInstances();

    static void beforeFirstInstanceCreation();
    static void afterLastInstanceDestruction();

    // For callers that hold the lock across several calls.
    const juce::ReadWriteLock& getLock() const { return lock; }

    //==============================================================================
    // Installs a catalog and takes ownership of it, deleting the previous one;
    // makes the user's folder and rebuilds every chapter's local state. Null:
    // false, nothing happens. The installed catalog again: true, nothing
    // happens. Otherwise sends "cc".
    bool setCatalog(const Catalog* newCatalog, bool notify);

    // The folder that holds one folder per user. A different folder makes the
    // user's folder and rebuilds every local state, then sends "cu". Always
    // returns true.
    bool setUsersDirectory(const juce::File& directory, bool notify);

    //==============================================================================
    // One chapter's local state, by movie id. The flag setters return true,
    // rewrite the info file and send "cs" / "cf" only when the flag changed.
    bool setYetToBeSeen(const juce::String& movieId, bool yetToBeSeen, bool notify);
    bool setFavorite(const juce::String& movieId, bool favorite, bool notify);

    // Appends a marker, rewrites the info file, sends "mc".
    void addMarker(const juce::String& movieId, MovieMarker::Type type, const juce::String& text, double time,
                   bool notify);

    // Removes the marker at the index (an index outside the list removes
    // nothing), then rewrites the info file and sends "mc" in both cases.
    void removeMarker(const juce::String& movieId, int index, bool notify);

    // Only when the text changed: rewrites the info file and sends "mm" with
    // the movie id and the index.
    void renameMarker(const juce::String& movieId, int index, const juce::String& text, bool notify);

    bool isMovieFileAvailable(const juce::String& movieId) const;
    bool isFavorite(const juce::String& movieId) const;
    juce::Time getMovieDate(const juce::String& movieId) const;
    int getNumMarkers(const juce::String& movieId) const;
    juce::String getMarkerText(const juce::String& movieId, int index) const;
    double getMarkerTime(const juce::String& movieId, int index) const;

    // The nearest marker of the type at or after (before) the time, within
    // 1000000 s; the lowest index among equally near ones; -1 when none.
    int getMarkerIndexAfter(const juce::String& movieId, double time, MovieMarker::Type type) const;
    int getMarkerIndexBefore(const juce::String& movieId, double time, MovieMarker::Type type) const;

    // users folder / legal(user id): only with a signed-in catalog and a users
    // folder; juce::File() otherwise, and for a user id that cannot name a
    // folder safely.
    juce::File getUserDirectory() const;

    // user folder / legal(movie id), and in it legal(movie id) + ".bin";
    // juce::File() without a user folder or for an id that cannot name a
    // folder safely.
    juce::File getMovieDirectory(const juce::String& movieId) const;
    juce::File getMovieFile(const juce::String& movieId) const;

    //==============================================================================
    // Copies the chapter's movie file and (when there is one) its info file
    // into the backup folder, creating it; true when every copy tried worked.
    // Only reads, so it takes the lock for reading.
    bool backupMovieFile(const juce::String& movieId, const juce::File& backupDirectory) const;

    // Copies the chapter's files back from the backup folder, each through a
    // temporary file and one rename, so a failed copy keeps the file that was
    // there; refreshes the chapter's state; sends "fr" when every copy worked.
    // False, with nothing copied, while a download of the chapter runs (from
    // its start to the report of its end): it may replace the movie at any
    // moment and then dates it as the version it fetched.
    bool restoreMovieFile(const juce::String& movieId, const juce::File& backupDirectory, bool notify);

    // Clears the not-yet-seen flag (without "cs"), deletes the chapter's
    // folder when it lies inside the user's folder, refreshes the chapter's
    // state and sends "ca". True for every chapter of the catalog.
    //
    // A waiting or running download of the chapter ends first, as when its
    // entry is removed from the list (stopped, no error, the next entry
    // starts, "cl"): it would write into the deleted folder, or bring the
    // chapter back once its server returns. Never called with the lock held,
    // since it waits for that download's thread, which takes the lock to
    // report its end.
    bool removeMovie(const juce::String& movieId, bool notify);

    //==============================================================================
    // Catalog queries. Indices count from 0 in catalog order.
    bool hasIdentity() const;
    juce::String getUserId() const;
    juce::String getUsername() const;
    juce::URL getHomeUrl() const;

    int getNumCourses() const;
    juce::String getCourseId(int course) const;
    juce::String getCourseTitle(int course) const;
    juce::URL getCourseUrl(int course) const;

    int getNumLessons(int course) const;
    int getLessonOrder(int course, int lesson) const;
    juce::String getLessonTitle(int course, int lesson) const;

    int getNumChapters(int course, int lesson) const;
    juce::String getMovieId(int course, int lesson, int chapter) const;

    // The first place of the movie id in catalog order; false, with the
    // outputs unchanged, without catalog or when the catalog does not list it.
    bool findMovieId(const juce::String& movieId, int& course, int& lesson, int& chapter) const;

    int getChapterOrder(const juce::String& movieId) const;
    int getChapterOrder(int course, int lesson, int chapter) const;
    juce::String getChapterTitle(const juce::String& movieId) const;
    juce::String getChapterTitle(int course, int lesson, int chapter) const;
    juce::Time getChapterDate(const juce::String& movieId) const;
    juce::Time getChapterDate(int course, int lesson, int chapter) const;
    float getChapterDuration(const juce::String& movieId) const;

    bool isYetToBeSeen(int course, int lesson, int chapter) const;
    bool isFavorite(int course, int lesson, int chapter) const;

    // True when any chapter of the course (of the lesson) has the flag.
    bool isYetToBeSeen(int course) const;
    bool isYetToBeSeen(int course, int lesson) const;
    bool hasFavoriteChapters(int course) const;
    bool hasFavoriteChapters(int course, int lesson) const;

    // True when any chapter of the course (of the lesson) is on this computer
    // (is not on it). Each walks the chapters once under one read lock, so a
    // tree row can ask at every paint.
    bool hasAvailableMovieFiles(int course) const;
    bool hasAvailableMovieFiles(int course, int lesson) const;
    bool hasMissingMovieFiles(int course) const;
    bool hasMissingMovieFiles(int course, int lesson) const;

    //==============================================================================
    // The download queue: one entry per listed chapter, first in, first out,
    // one transfer at a time. Indices count from 0 in the order of appending;
    // callers keep them within 0 .. getNumDownloads() - 1.
    enum DownloadStatus
    {
        waiting = 0,
        downloading = 1,
        completed = 2,
        failed = 3
    };

    enum DownloadError
    {
        noError = 0,
        temporaryFileError = 1,
        movieFileError = 2,
        connectionError = 3,
        abortedByUser = 4,
        checksumMismatch = 5
    };

    // Queues a chapter of a signed-in user's catalog and sends "cl". An entry
    // that is waiting or downloading stays as it is; a finished one is
    // replaced. False without a signed-in catalog, for a chapter that has no
    // place on disk, or when the catalog's download address is not http(s).
    bool appendDownload(const juce::String& courseId, const juce::String& movieId, const juce::String& label,
                        bool notify);

    int getNumDownloads() const;
    int getDownloadIndex(const juce::String& movieId) const;
    DownloadStatus getDownloadStatus(int index) const;
    juce::String getDownloadLabel(int index) const;
    float getDownloadProgress(int index) const;

    // Stops the entry's transfer, deletes it with its temporary file, starts
    // the next waiting entry and sends "cl". Always true.
    bool removeDownload(int index, bool notify);

    // Removes every completed or failed entry, with one "cl" each; true when
    // any was removed.
    bool removeCompletedDownloads(bool notify);

    // Reports of the download threads, on their own thread: "dp" while an
    // entry downloads (whatever notify says); at its end the chapter's state
    // is refreshed, the next entry starts and "df" is sent.
    //
    // `movieFile` is where the entry put the movie (chosen when it was
    // queued) and `checkedDate` the catalog's date of the chapter whose
    // checksum the movie was checked against. A completed movie gets that
    // date, not the one of a catalog installed meanwhile; one that went to a
    // folder the engine no longer shows (the users folder or the user
    // changed) updates the info file beside it and leaves the state and
    // files of the folder shown now alone.
    void downloadProgressCallback(juce::String movieId, DownloadStatus status, DownloadError error,
                                  bool notify, const juce::File& movieFile, juce::Time checkedDate);

    //==============================================================================
    // Course extras, fetched in the background into the application data
    // directory: "covers", "credits" and "partners", one folder per course.
    // A course id that cannot be used unchanged as a folder name has none.
    juce::File getCourseCoverDirectory(const juce::String& courseId) const;
    juce::File getCourseCreditsDirectory(const juce::String& courseId) const;
    juce::File getCoursePartnersDirectory(const juce::String& courseId) const;

    // The stored copy: the first file (folder, for partners) in the course's
    // folder whose name is 32 hexadecimal digits; juce::File() when none.
    juce::File getCourseCoverFile(const juce::String& courseId) const;
    juce::File getCourseCreditsFile(const juce::String& courseId) const;
    juce::File getCoursePartnersContentDirectory(const juce::String& courseId) const;

    // The stored image, or a null image when there is none or it is damaged.
    juce::Image getCourseCover(const juce::String& courseId) const;
    juce::Image getCourseCredits(const juce::String& courseId) const;

    // True when the course names a partners address.
    bool hasCoursePartners(int course) const;

    //==============================================================================
    // The spoken-word search index "data.dat" in the application data folder,
    // opened read-only, and the last search.

    // Builds a fresh index from the server's transcripts on a background
    // thread and swaps it in when it is whole. Only the first call in the
    // engine's life does anything; called on the message thread.
    void updateSearchDatabase(bool notify);

    bool isSearchDatabaseOpen() const;

    // The swap, called by the index thread: when `updated`, closes the index,
    // renames the new file over "data.dat" in one step and opens it again,
    // sending "cd" on closing and on opening. A file that is left over, in
    // every case, is deleted.
    void searchDatabaseUpdateCompleted(bool updated, juce::File databaseFile, bool notify);

    // Finds every place where the keyword sequence is spoken, and every
    // marker whose text holds it; replaces the stored keywords and hits and
    // sends "sc". An empty list only clears. Always returns true. Runs on
    // the message thread, as do the getters of the results.
    bool performSearch(const juce::StringArray& keywords, bool notify);

    juce::StringArray getSearchKeywords() const;
    int getNumSearchOccurrences() const;
    int getNumSearchOccurrences(const juce::String& movieId) const;
    bool hasSearchOccurrences(const juce::String& movieId) const;
    bool hasSearchOccurrences(int course, int lesson, int chapter) const;
    bool hasSearchOccurrences(int course, int lesson) const;
    bool hasSearchOccurrences(int course) const;

    // The time in seconds of the movie's hit at the index; 0 outside its hits.
    double getSearchOccurrenceTime(const juce::String& movieId, int index) const;

private:
    friend class DownloadThread;
    using LocalInfoMap = std::map<juce::String, std::unique_ptr<MovieLocalInfo>, MovieIdLess>;

    // These expect the lock held for writing (the lookups: for reading).
    void internal_rebuildAllMoviesInfo();
    bool internal_updateMovieFileAvailability(const juce::String& movieId);
    bool internal_updateMovieInfoFromFile(const juce::String& movieId);
    bool internal_updateMovieInfoFile(const juce::String& movieId);
    bool internal_updateMovieInfoFileOfOtherFolder(const juce::String& movieId, const juce::File& movieFile,
                                                   juce::Time checkedDate);
    juce::File internal_getMovieInfoFile(const juce::String& movieId) const;

    // What removeMovie does once no download of the chapter runs.
    void internal_removeMovieFiles(const juce::String& movieId, bool notify);

    // The chapter's state, or null for a movie id without one.
    MovieLocalInfo* internal_findLocalInfo(const juce::String& movieId) const;

    // The folders and files of the public getters, without taking the lock;
    // juce::File() when the chapter has no place on disk.
    juce::File internal_getUserDirectory() const;
    juce::File internal_getMovieDirectory(const juce::String& movieId) const;
    juce::File internal_getMovieFile(const juce::String& movieId) const;

    // parent / the name the id gives (SafePath). A refused id has no place
    // on disk: the refusal is logged, once per id and kind of id.
    juce::File internal_getSafeChild(const juce::File& parent, const juce::String& kind,
                                     const juce::String& id, SafePath::Form form) const;

    // True when the predicate holds for any chapter of the lesson, or of every
    // lesson of the course when `lesson` is negative; it gets the chapter's
    // local state, or null when the chapter has none.
    template <typename Predicate> bool internal_anyChapter(int course, int lesson, Predicate predicate) const;

    void internal_sendAction(const juce::String& code, const juce::StringArray& arguments = {}) const;

    // The download queue and the course extras (CoreDownloads.cpp, CoreExtras.cpp).
    using DownloadList = juce::OwnedArray<DownloadThread, juce::CriticalSection>;
    void internal_startNextDownload();
    std::unique_ptr<DownloadThread> internal_takeDownload(int index);
    std::unique_ptr<DownloadThread> internal_takeUnfinishedDownload(const juce::String& movieId);
    // Stops and deletes an entry taken out of the list, starts the next
    // waiting one and sends "cl" when `notify`. Without the lock: the ending
    // thread takes it to report.
    void endTakenDownload(std::unique_ptr<DownloadThread> taken, bool notify);
    void internal_stopAllDownloads();
    void internal_queueCourseExtras();
    juce::File internal_getExtraDirectory(const juce::String& kind, const juce::String& courseId) const;

    // The search index (CoreSearch.cpp). Open (when "data.dat" exists) or close the index handle, each under
    // searchDatabaseLock; "cd" when the state changed and `notify`.
    void internal_openSearchDatabase(bool notify);
    void internal_closeSearchDatabase(bool notify);

    // The marker part of a search, under the read lock; the hits' list.
    void internal_searchMarkers(const juce::StringArray& keywords);
    void internal_addSearchOccurrence(const juce::String& movieId, double time);
    bool internal_hasSearchOccurrences(const juce::String& movieId) const;

    // Stops the index thread and closes the index, for the destructor.
    void internal_shutDownSearch();

    juce::ReadWriteLock lock;
    std::unique_ptr<const Catalog> catalog;
    juce::File usersDirectory;
    LocalInfoMap localInfos;
    DownloadList downloads;
    bool downloadsClosed = false;

    // The movie files that started downloads may still write, from the start
    // until the end is reported, removed entries included; under the lock.
    std::multiset<juce::File> moviesBeingDownloaded;
    std::unique_ptr<DownloadExtrasThread> extrasThread;

    // The ids whose refusal has been logged, as kind + ":" + id.
    mutable std::set<juce::String> refusedIds;
    mutable juce::CriticalSection refusedIdsLock;

    // Re-entrant: the swap holds it while it closes and opens the index. Never
    // held while the read/write lock is requested.
    juce::CriticalSection searchDatabaseLock;
    sqlite3* searchDatabase = nullptr;
    std::map<juce::String, juce::Array<double>> searchOccurrences;
    juce::StringArray searchKeywords;
    std::unique_ptr<UpdateSearchDatabaseThread> updateSearchDatabaseThread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Core)
};
