#pragma once

#include <juce_core/juce_core.h>

// What a search keyword is compared with: the keyword lower-cased, without
// one final unaccented vowel, so that "Casa" finds "casa", "case" and
// "casetta".
class SearchStem
{
public:
    SearchStem() = delete;

    // `withoutWildcards` also drops every "%" and "_" first: the index query
    // takes the stem as a LIKE prefix, where they would match anything.
    static juce::String make(const juce::String& keyword, bool withoutWildcards);
};
