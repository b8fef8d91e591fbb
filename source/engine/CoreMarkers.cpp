// The local state of one chapter: flags, markers and marker navigation.
#include "engine/Core.h"

#include "frame/ApplicationConstants.h"

namespace
{
// Markers this far away or farther never count as the nearest.
constexpr double markerSearchRange = 1000000.0;

// The index of the marker of the type with the smallest distance in
// [0, markerSearchRange), the lowest index among equal ones; -1 when none.
template <typename Distance>
int findNearestMarker(const MovieLocalInfo& info, MovieMarker::Type type, Distance distance)
{
    // Starting best at the range limit makes markers at or beyond it lose, and a search with no
    // candidate returns -1.
    int chosen = -1;
    double best = markerSearchRange;

    for (int i = 0; i < info.getNumMarkers(); ++i)
    {
        if (info.getMarkerType(i) != type)
            continue;

        // The distance is signed: a negative value means the marker is on the wrong side of the
        // given time.
        const auto d = distance(info.getMarkerTime(i));

        // Zero counts, and the strict comparison keeps the earlier index on ties. Example: markers
        // of the type at 10, 20 and 30 with time 20 give "after" distances -10, 0, 10, so index 1
        // is chosen; "before" gives 10, 0, -10 and also picks index 1.
        if (d >= 0.0 && d < best)
        {
            best = d;
            chosen = i;
        }
    }

    return chosen;
}
} // namespace

// Returns false, writing and sending nothing, when the id has no local state or its setter returns
// false.
bool Core::setYetToBeSeen(const juce::String& movieId, bool yetToBeSeen, bool notify)
{
    const juce::ScopedWriteLock writeLock(lock);
    auto* info = internal_findLocalInfo(movieId);

    if (info == nullptr || !info->setYetToBeSeen(yetToBeSeen))
        return false;

    // The info file is rewritten before the action goes out, and both happen while the write lock
    // is held.
    internal_updateMovieInfoFile(movieId);

    if (notify)
        internal_sendAction(ApplicationConstants::s_actionToBeSeenChanged, {movieId});

    return true;
}

bool Core::setFavorite(const juce::String& movieId, bool favorite, bool notify)
{
    const juce::ScopedWriteLock writeLock(lock);
    auto* info = internal_findLocalInfo(movieId);

    if (info == nullptr || !info->setFavorite(favorite))
        return false;

    internal_updateMovieInfoFile(movieId);

    if (notify)
        internal_sendAction(ApplicationConstants::s_actionFavoriteChanged, {movieId});

    return true;
}

// Unknown ids are ignored without feedback; for a known id the file is rewritten without checking
// the result of addMarker.
void Core::addMarker(const juce::String& movieId, MovieMarker::Type type, const juce::String& text,
                     double time, bool notify)
{
    const juce::ScopedWriteLock writeLock(lock);
    auto* info = internal_findLocalInfo(movieId);

    if (info == nullptr)
        return;

    info->addMarker(type, text, time);
    internal_updateMovieInfoFile(movieId);

    if (notify)
        internal_sendAction(ApplicationConstants::s_actionMarkersChanged, {movieId});
}

void Core::removeMarker(const juce::String& movieId, int index, bool notify)
{
    const juce::ScopedWriteLock writeLock(lock);
    auto* info = internal_findLocalInfo(movieId);

    if (info == nullptr)
        return;

    // The index is handed on unchecked; the file is rewritten whatever removeMarker did.
    info->removeMarker(index);
    internal_updateMovieInfoFile(movieId);

    if (notify)
        internal_sendAction(ApplicationConstants::s_actionMarkersChanged, {movieId});
}

void Core::renameMarker(const juce::String& movieId, int index, const juce::String& text, bool notify)
{
    const juce::ScopedWriteLock writeLock(lock);
    auto* info = internal_findLocalInfo(movieId);

    // Stops when setMarkerText returns false, so neither the file nor the listeners are touched.
    if (info == nullptr || !info->setMarkerText(index, text))
        return;

    internal_updateMovieInfoFile(movieId);

    if (notify)
        internal_sendAction(ApplicationConstants::s_actionMarkerChanged, {movieId, juce::String(index)});
}

//==============================================================================
bool Core::isMovieFileAvailable(const juce::String& movieId) const
{
    // The readers below answer false, a default Time, 0, an empty string or 0.0 for an id without
    // local state.
    const juce::ScopedReadLock readLock(lock);
    const auto* info = internal_findLocalInfo(movieId);
    return info != nullptr && info->isMovieFileAvailable();
}

bool Core::isFavorite(const juce::String& movieId) const
{
    const juce::ScopedReadLock readLock(lock);
    const auto* info = internal_findLocalInfo(movieId);
    return info != nullptr && info->isFavorite();
}

juce::Time Core::getMovieDate(const juce::String& movieId) const
{
    const juce::ScopedReadLock readLock(lock);
    const auto* info = internal_findLocalInfo(movieId);
    return info != nullptr ? info->getMovieDate() : juce::Time();
}

int Core::getNumMarkers(const juce::String& movieId) const
{
    const juce::ScopedReadLock readLock(lock);
    const auto* info = internal_findLocalInfo(movieId);
    return info != nullptr ? info->getNumMarkers() : 0;
}

juce::String Core::getMarkerText(const juce::String& movieId, int index) const
{
    const juce::ScopedReadLock readLock(lock);
    const auto* info = internal_findLocalInfo(movieId);
    return info != nullptr ? info->getMarkerText(index) : juce::String();
}

double Core::getMarkerTime(const juce::String& movieId, int index) const
{
    const juce::ScopedReadLock readLock(lock);
    const auto* info = internal_findLocalInfo(movieId);
    return info != nullptr ? info->getMarkerTime(index) : 0.0;
}

int Core::getMarkerIndexAfter(const juce::String& movieId, double time, MovieMarker::Type type) const
{
    const juce::ScopedReadLock readLock(lock);
    const auto* info = internal_findLocalInfo(movieId);

    if (info == nullptr)
        return -1;

    // Positive or zero only for markers at or after time, so this finds the nearest later one.
    return findNearestMarker(*info, type, [time](double markerTime) { return markerTime - time; });
}

int Core::getMarkerIndexBefore(const juce::String& movieId, double time, MovieMarker::Type type) const
{
    const juce::ScopedReadLock readLock(lock);
    const auto* info = internal_findLocalInfo(movieId);

    if (info == nullptr)
        return -1;

    // Reversed difference: the nearest marker at or before time.
    return findNearestMarker(*info, type, [time](double markerTime) { return time - markerTime; });
}
