#pragma once

#include <juce_core/juce_core.h>

#include <map>

struct sqlite3;

// The word part of a search: every place in the search index where the
// keyword sequence is spoken, as a time in seconds inside its chapter.
//
// The first keyword's stem is looked up as a prefix of the stored words;
// each further keyword's stem must begin the next stored word in turn (words
// that the index left out are skipped over). A hit's time is interpolated
// between the chapter's time marks around the word.
class SearchIndexQuery
{
public:
    SearchIndexQuery() = delete;

    using Occurrences = std::map<juce::String, juce::Array<double>>;

    // Appends the hits to `occurrences`, creating a movie's list with its
    // first hit; a chapter's hits in the order in which its words are spoken.
    // Does nothing without keywords or without an index.
    static void run(sqlite3* database, const juce::StringArray& keywords, Occurrences& occurrences);

    // The time mark at or before the word and the one at or after it (the
    // latter only when `hasAfter`); without a mark before the word, pass
    // word 0 at second 0. Interpolates the word's time between them, then
    // goes back two seconds (not before the earlier mark) and three more,
    // never below 0.
    static double getHitTime(int word, int wordBefore, double secondsBefore, bool hasAfter, int wordAfter,
                             double secondsAfter);
};
