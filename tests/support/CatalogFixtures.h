#pragma once

#include "engine/Catalog.h"

#include <vector>

// Small catalogs for tests, built from XML text.
namespace CatalogFixtures
{
// The movie ids of one lesson.
using LessonIds = juce::StringArray;

// The lessons of one course.
using CourseLessons = std::vector<LessonIds>;

// A catalog document for the user id ("" for the anonymous catalog), with
// courses "c0", "c1", ... whose lessons list the given movie ids. Chapter
// "m" gets the title "title m", the order of its place in the lesson + 1, the
// duration 60 and the date 2012-03-15.
juce::String makeDocument(const juce::String& userId, const std::vector<CourseLessons>& courses);

// Reads a catalog document with credentials; null when it does not read.
std::unique_ptr<Catalog> read(const juce::String& document);

// makeDocument, then read.
std::unique_ptr<Catalog> make(const juce::String& userId, const std::vector<CourseLessons>& courses);
} // namespace CatalogFixtures
