#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

// Transcript catalogs and search index files for tests.
namespace SearchIndexFiles
{
// (movie id, transcript text) of one chapter.
using Transcript = std::pair<juce::String, juce::String>;

// A transcript catalog document: one course with one lesson of these chapters.
juce::String makeDocument(const std::vector<Transcript>& chapters);

// Builds an index file from a transcript catalog document; true when whole.
bool build(const juce::File& file, const juce::String& document);

// The rows that a query gives, each row's columns joined with "|".
juce::StringArray query(const juce::File& file, const juce::String& sql);
} // namespace SearchIndexFiles
