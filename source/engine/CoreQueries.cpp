// Catalog queries: copies of the installed catalog's values, taken under the
// read lock; the empty value of the type without a catalog or outside it.
#include "engine/Core.h"

bool Core::hasIdentity() const
{
    const juce::ScopedReadLock readLock(lock);
    return catalog != nullptr && catalog->hasIdentity();
}

juce::String Core::getUserId() const
{
    const juce::ScopedReadLock readLock(lock);
    return catalog != nullptr ? catalog->getUserId() : juce::String();
}

juce::String Core::getUsername() const
{
    const juce::ScopedReadLock readLock(lock);
    return catalog != nullptr ? catalog->getUsername() : juce::String();
}

juce::URL Core::getHomeUrl() const
{
    const juce::ScopedReadLock readLock(lock);
    return catalog != nullptr ? catalog->getHomeUrl() : juce::URL();
}

int Core::getNumCourses() const
{
    const juce::ScopedReadLock readLock(lock);
    // Returning 0 without a catalog lets loops over courses run zero times instead of needing a
    // separate check.
    return catalog != nullptr ? catalog->getNumCourses() : 0;
}

juce::String Core::getCourseId(int course) const
{
    const juce::ScopedReadLock readLock(lock);
    return catalog != nullptr ? catalog->getCourseId(course) : juce::String();
}

juce::String Core::getCourseTitle(int course) const
{
    const juce::ScopedReadLock readLock(lock);
    return catalog != nullptr ? catalog->getCourseTitle(course) : juce::String();
}

juce::URL Core::getCourseUrl(int course) const
{
    const juce::ScopedReadLock readLock(lock);
    return catalog != nullptr ? catalog->getCourseUrl(course) : juce::URL();
}

int Core::getNumLessons(int course) const
{
    const juce::ScopedReadLock readLock(lock);
    return catalog != nullptr ? catalog->getNumLessons(course) : 0;
}

int Core::getLessonOrder(int course, int lesson) const
{
    const juce::ScopedReadLock readLock(lock);
    return catalog != nullptr ? catalog->getLessonOrder(course, lesson) : 0;
}

juce::String Core::getLessonTitle(int course, int lesson) const
{
    const juce::ScopedReadLock readLock(lock);
    return catalog != nullptr ? catalog->getLessonTitle(course, lesson) : juce::String();
}

int Core::getNumChapters(int course, int lesson) const
{
    const juce::ScopedReadLock readLock(lock);
    return catalog != nullptr ? catalog->getNumChapters(course, lesson) : 0;
}

juce::String Core::getMovieId(int course, int lesson, int chapter) const
{
    const juce::ScopedReadLock readLock(lock);
    return catalog != nullptr ? catalog->getMovieId(course, lesson, chapter) : juce::String();
}

bool Core::findMovieId(const juce::String& movieId, int& course, int& lesson, int& chapter) const
{
    const juce::ScopedReadLock readLock(lock);
    // With no catalog the && stops before the call, so course, lesson and chapter keep whatever
    // the caller put in them.
    return catalog != nullptr && catalog->findMovieId(movieId, course, lesson, chapter);
}

int Core::getChapterOrder(const juce::String& movieId) const
{
    const juce::ScopedReadLock readLock(lock);
    return catalog != nullptr ? catalog->getChapterOrder(movieId) : 0;
}

// Resolves the indices to a movie id and reuses the id overload, which takes the read lock again
// on this thread; juce::ReadWriteLock lets the same thread re-enter a read lock it holds.
int Core::getChapterOrder(int course, int lesson, int chapter) const
{
    const juce::ScopedReadLock readLock(lock);
    // An index outside the catalog yields whatever getMovieId returns, and the id overload then
    // answers for that value.
    return getChapterOrder(getMovieId(course, lesson, chapter));
}

juce::String Core::getChapterTitle(const juce::String& movieId) const
{
    const juce::ScopedReadLock readLock(lock);
    return catalog != nullptr ? catalog->getChapterTitle(movieId) : juce::String();
}

juce::String Core::getChapterTitle(int course, int lesson, int chapter) const
{
    const juce::ScopedReadLock readLock(lock);
    // Same resolution through getMovieId as getChapterOrder by indices; the date overload below
    // works likewise.
    return getChapterTitle(getMovieId(course, lesson, chapter));
}

juce::Time Core::getChapterDate(const juce::String& movieId) const
{
    const juce::ScopedReadLock readLock(lock);
    return catalog != nullptr ? catalog->getChapterDate(movieId) : juce::Time();
}

juce::Time Core::getChapterDate(int course, int lesson, int chapter) const
{
    const juce::ScopedReadLock readLock(lock);
    return getChapterDate(getMovieId(course, lesson, chapter));
}

float Core::getChapterDuration(const juce::String& movieId) const
{
    const juce::ScopedReadLock readLock(lock);
    return catalog != nullptr ? catalog->getChapterDuration(movieId) : 0.0f;
}

//==============================================================================
bool Core::isYetToBeSeen(int course, int lesson, int chapter) const
{
    const juce::ScopedReadLock readLock(lock);
    // The state is looked up by the id the catalog gives for the indices; a chapter without local
    // state answers false.
    const auto* info = internal_findLocalInfo(getMovieId(course, lesson, chapter));
    return info != nullptr && info->isYetToBeSeen();
}

bool Core::isFavorite(int course, int lesson, int chapter) const
{
    const juce::ScopedReadLock readLock(lock);
    const auto* info = internal_findLocalInfo(getMovieId(course, lesson, chapter));
    return info != nullptr && info->isFavorite();
}

// Callers must hold the lock, since catalog and the local states are read here without taking it.
// A negative lesson means every lesson of the course, any other value just that lesson; the search
// stops at the first chapter whose state, possibly null, satisfies the predicate.
template <typename Predicate>
bool Core::internal_anyChapter(int course, int lesson, Predicate predicate) const
{
    if (catalog == nullptr)
        return false;

    const int firstLesson = lesson < 0 ? 0 : lesson;
    // Example: lesson -1 in a course of 3 lessons scans 0 to 2; lesson 2 scans only 2; a course
    // without lessons scans nothing and gives false.
    const int endLesson = lesson < 0 ? catalog->getNumLessons(course) : lesson + 1;

    for (int l = firstLesson; l < endLesson; ++l)
        for (int ch = 0; ch < catalog->getNumChapters(course, l); ++ch)
            if (predicate(internal_findLocalInfo(catalog->getMovieId(course, l, ch))))
                return true;

    return false;
}

namespace
{
// Any negative value would do, since internal_anyChapter only tests lesson < 0.
constexpr int everyLesson = -1;

bool yetToBeSeen(const MovieLocalInfo* info)
{
    // The predicates accept null, since a chapter listed in the catalog may have no local state.
    return info != nullptr && info->isYetToBeSeen();
}

bool favorite(const MovieLocalInfo* info)
{
    return info != nullptr && info->isFavorite();
}

bool movieAvailable(const MovieLocalInfo* info)
{
    return info != nullptr && info->isMovieFileAvailable();
}

// A chapter without a local state is not on this computer either.
bool movieMissing(const MovieLocalInfo* info)
{
    return !movieAvailable(info);
}
} // namespace

bool Core::isYetToBeSeen(int course) const
{
    const juce::ScopedReadLock readLock(lock);
    // True as soon as one chapter of any lesson is yet to be seen.
    return internal_anyChapter(course, everyLesson, yetToBeSeen);
}

bool Core::isYetToBeSeen(int course, int lesson) const
{
    const juce::ScopedReadLock readLock(lock);
    return internal_anyChapter(course, lesson, yetToBeSeen);
}

bool Core::hasFavoriteChapters(int course) const
{
    const juce::ScopedReadLock readLock(lock);
    return internal_anyChapter(course, everyLesson, favorite);
}

bool Core::hasFavoriteChapters(int course, int lesson) const
{
    const juce::ScopedReadLock readLock(lock);
    return internal_anyChapter(course, lesson, favorite);
}

bool Core::hasAvailableMovieFiles(int course) const
{
    const juce::ScopedReadLock readLock(lock);
    // True when at least one chapter of the course has its file on this computer.
    return internal_anyChapter(course, everyLesson, movieAvailable);
}

bool Core::hasAvailableMovieFiles(int course, int lesson) const
{
    const juce::ScopedReadLock readLock(lock);
    return internal_anyChapter(course, lesson, movieAvailable);
}

bool Core::hasMissingMovieFiles(int course) const
{
    const juce::ScopedReadLock readLock(lock);
    // True when any chapter lacks its file or its local state; a course without chapters gives
    // false here and in hasAvailableMovieFiles alike.
    return internal_anyChapter(course, everyLesson, movieMissing);
}

bool Core::hasMissingMovieFiles(int course, int lesson) const
{
    const juce::ScopedReadLock readLock(lock);
    return internal_anyChapter(course, lesson, movieMissing);
}
