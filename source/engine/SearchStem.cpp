/*
 * Reduces a keyword to its stem by lower-casing it, optionally dropping wildcards, then trimming
 * one final vowel.
 */
#include "engine/SearchStem.h"

juce::String SearchStem::make(const juce::String& keyword, bool withoutWildcards)
{
    auto stem = keyword.toLowerCase();

    if (withoutWildcards)
        stem = stem.removeCharacters("%_");

    // The vowel test follows wildcard removal, so "Casa%" becomes "casa" and then "cas".
    const auto last = stem.getLastCharacter();

    if (last == 'a' || last == 'e' || last == 'i' || last == 'o' || last == 'u')
        stem = stem.dropLastCharacters(1);

    return stem;
}
