#pragma once

#include "engine/Course.h"

// The server's catalog: courses of lessons of chapters, the signed-in user,
// the download base address, the home page and the newest program version
// offered. Plain data: it takes no locks, its owner guards it.
//
// Getters return copies. Indices count from 0 in document order; an index or
// movie id outside the catalog gives the empty value of the getter's type
// (empty string, 0, empty URL, juce::Time(0)).
class Catalog
{
public:
    Catalog() = default;
    virtual ~Catalog() = default;

    // Reads a whole catalog from its root element; "userid" and "username"
    // are read only when withCredentials is true, otherwise both are emptied.
    // On failure returns false and, when error is not null, stores a
    // translated message in it. A wrong root tag leaves the catalog as it
    // was; any later failure leaves it partly read.
    bool initialiseFromXml(const juce::XmlElement& element, bool withCredentials, juce::String* error);

    juce::String getBaseUrl() const { return baseUrl; }
    juce::URL getHomeUrl() const { return homeUrl; }
    bool hasIdentity() const { return userId.isNotEmpty(); }
    juce::String getUserId() const { return userId; }
    juce::String getUsername() const { return username; }
    juce::String getAvailableClientVersion() const { return availableClientVersion; }
    juce::URL getAvailableClientUrl() const { return availableClientUrl; }
    juce::int64 getAvailableClientSize() const { return availableClientSize; }

    int getNumCourses() const { return courses.size(); }
    juce::String getCourseId(int course) const;
    juce::String getCourseTitle(int course) const;
    juce::URL getCourseUrl(int course) const;
    juce::URL getCourseCoverUrl(int course) const;
    juce::URL getCourseCreditsUrl(int course) const;
    juce::URL getCoursePartnersUrl(int course) const;

    int getNumLessons(int course) const;
    int getLessonOrder(int course, int lesson) const;
    juce::String getLessonTitle(int course, int lesson) const;

    int getNumChapters(int course, int lesson) const;
    juce::String getMovieId(int course, int lesson, int chapter) const;

    // The first place of the movie id in document order; false, with the
    // outputs unchanged, when the catalog does not list it.
    bool findMovieId(const juce::String& movieId, int& course, int& lesson, int& chapter) const;

    int getChapterOrder(const juce::String& movieId) const;
    juce::String getChapterTitle(const juce::String& movieId) const;
    float getChapterDuration(const juce::String& movieId) const;
    juce::String getChapterMovieChecksum(const juce::String& movieId) const;
    int getChapterMovieSize(const juce::String& movieId) const;
    juce::Time getChapterDate(const juce::String& movieId) const;

    // Each distinct movie id once, in the chapter map's order.
    int getNumMovieIds() const { return (int)chapters.size(); }
    juce::StringArray getMovieIds() const;

private:
    const Course* findCourse(int course) const { return courses[course]; }
    const Lesson* findLesson(int course, int lesson) const;
    const Chapter* findChapter(const juce::String& movieId) const;

    // Declared before the chapter map, so the map's chapters are deleted
    // first, then the courses.
    juce::OwnedArray<Course> courses;
    ChapterMap chapters;
    juce::String userId;
    juce::String username;
    juce::String baseUrl;
    juce::URL homeUrl;
    juce::String availableClientVersion;
    juce::URL availableClientUrl;
    juce::int64 availableClientSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Catalog)
};
