#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <map>
#include <memory>

// One chapter of a lesson: one movie file, named by its movie id.
class Chapter
{
public:
    Chapter() = default;
    virtual ~Chapter() = default;

    // Reads a "chapter" element, overwriting every field. On failure returns
    // false and, when error is not null, stores a translated message in it.
    bool initialiseFromXml(const juce::XmlElement& element, juce::String* error);

    juce::String getId() const { return id; }
    int getOrder() const { return order; }
    juce::String getTitle() const { return title; }
    juce::String getDescription() const { return description; }
    float getDuration() const { return duration; }
    int getNativeWidth() const { return nativeWidth; }
    int getNativeHeight() const { return nativeHeight; }
    juce::String getChecksum() const { return checksum; }
    int getSize() const { return size; }
    juce::Time getDate() const { return date; }

private:
    juce::String id;
    int order = 0;
    juce::String title;
    juce::String description;
    float duration = 0.0f;
    int nativeWidth = 0;
    int nativeHeight = 0;
    juce::String checksum;
    int size = 0;
    juce::Time date;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Chapter)
};

// Orders movie ids as juce::String's less-than does (by code point: UTF-8
// byte order is code-point order), without decoding them character by
// character.
struct MovieIdLess
{
    bool operator()(const juce::String& a, const juce::String& b) const
    {
        return std::strcmp(a.toRawUTF8(), b.toRawUTF8()) < 0;
    }
};

// Every chapter of a catalog by movie id; the map owns its chapters.
using ChapterMap = std::map<juce::String, std::unique_ptr<Chapter>, MovieIdLess>;
