#pragma once

#include "engine/Chapter.h"

// A lesson of a course. Its chapters live in the catalog's chapter map; the
// lesson holds only their movie ids, in document order.
class Lesson
{
public:
    Lesson() = default;
    virtual ~Lesson() = default;

    // Reads a "lesson" element and its chapters, entering each chapter into
    // the map (a chapter read later replaces one with the same movie id). On
    // failure returns false and, when error is not null, stores a translated
    // message in it.
    bool initialiseFromXml(const juce::XmlElement& element, juce::String* error, ChapterMap& chapters);

    int getOrder() const { return order; }
    juce::String getTitle() const { return title; }
    int getNumChapters() const { return chapterIds.size(); }

    // The movie id at the index, or the empty string outside the lesson.
    juce::String getChapterId(int index) const { return chapterIds[index]; }

private:
    int order = 0;
    juce::String title;
    juce::StringArray chapterIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Lesson)
};
