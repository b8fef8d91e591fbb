#pragma once

#include "engine/Lesson.h"

// A course of the catalog with its lessons, in document order.
class Course
{
public:
    Course() = default;
    virtual ~Course() = default;

    // Reads a "course" element and its lessons, entering their chapters into
    // the map. On failure returns false and, when error is not null, stores a
    // translated message in it.
    bool initialiseFromXml(const juce::XmlElement& element, juce::String* error, ChapterMap& chapters);

    juce::String getId() const { return id; }
    juce::String getTitle() const { return title; }
    juce::String getDescription() const { return description; }
    juce::StringArray getKeywords() const { return keywords; }
    float getDuration() const { return duration; }
    juce::String getResolution() const { return resolution; }
    juce::String getLanguage() const { return language; }
    juce::String getPlatform() const { return platform; }
    juce::URL getUrl() const { return url; }
    juce::URL getCoverUrl() const { return coverUrl; }
    juce::URL getCreditsUrl() const { return creditsUrl; }
    juce::URL getPartnersUrl() const { return partnersUrl; }

    int getNumLessons() const { return lessons.size(); }

    // The lesson at the index, or null outside the course.
    const Lesson* getLesson(int index) const { return lessons[index]; }

private:
    juce::String id;
    juce::String title;
    juce::String description;
    juce::StringArray keywords;
    float duration = 0.0f;
    juce::String resolution;
    juce::String language;
    juce::String platform;
    juce::URL url;
    juce::URL coverUrl;
    juce::URL creditsUrl;
    juce::URL partnersUrl;
    juce::OwnedArray<Lesson> lessons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Course)
};
