#pragma once

#include "engine/MovieMarker.h"

// One chapter's state on this computer: whether its movie is here, the
// catalog date it had when downloaded, the user's markers and two flags.
// Everything but the movie's presence persists in the chapter's info file.
class MovieLocalInfo
{
public:
    MovieLocalInfo() = default;
    virtual ~MovieLocalInfo() = default;

    // Each setter returns true when the value changed.
    bool setMovieFileAvailable(bool available);
    bool setMovieDate(const juce::Time& date);
    bool setYetToBeSeen(bool yetToBeSeen);
    bool setFavorite(bool favorite);

    void addMarker(MovieMarker::Type type, const juce::String& text, double time);
    bool setMarkerText(int index, const juce::String& text);
    void removeMarker(int index);

    bool isMovieFileAvailable() const { return movieFileAvailable; }
    juce::Time getMovieDate() const { return movieDate; }
    bool isYetToBeSeen() const { return yetToBeSeen; }
    bool isFavorite() const { return favorite; }

    int getNumMarkers() const { return markers.size(); }
    MovieMarker::Type getMarkerType(int index) const;
    juce::String getMarkerText(int index) const;
    double getMarkerTime(int index) const;

    // The info file's root element, owned by the caller.
    std::unique_ptr<juce::XmlElement> getXml() const;

    // Reads an info file's root element; stops at the first fault, keeping
    // what was read before it.
    bool updateFromXml(const juce::XmlElement& element, juce::String* error);

    // A larger info file is refused unread (a real one holds a few markers).
    static constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;

    // The info file on disk. Reading fails for a missing or malformed file;
    // writing replaces the file in one rename, so a crash while saving leaves
    // the earlier file whole.
    bool readFromFile(const juce::File& file);
    bool writeToFile(const juce::File& file) const;

private:
    bool movieFileAvailable = false;
    juce::Time movieDate;
    juce::OwnedArray<MovieMarker> markers;
    bool yetToBeSeen = false;
    bool favorite = false;

    JUCE_LEAK_DETECTOR(MovieLocalInfo)
};
