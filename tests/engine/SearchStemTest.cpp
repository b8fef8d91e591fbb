#include "engine/SearchStem.h"

#include <gtest/gtest.h>

namespace
{
TEST(SearchStem, LowerCaseWithoutOneFinalVowel)
{
    struct Case
    {
        const char* keyword;
        bool withoutWildcards;
        const char* stem;
    };

    const Case cases[] = {
        {"Casa", false, "cas"},
        {"CASE", false, "cas"},
        {"aiuto", false, "aiut"},
        {"tu", false, "t"},
        {"e", false, ""},
        {"", false, ""},
        {"ciao!", false, "ciao!"},
        // Only the five unaccented vowels, and only one of them.
        {"perch\xc3\xa9", false, "perch\xc3\xa9"},
        {"idea", false, "ide"},
        {"cry", false, "cry"},
        // The index query's first keyword loses its LIKE wildcards first.
        {"50%", true, "50"},
        {"50%", false, "50%"},
        {"ciao_", true, "cia"},
        {"ciao_", false, "ciao_"},
        {"c_s%a", true, "cs"},
        {"%", true, ""},
    };

    for (const auto& c : cases)
        EXPECT_EQ(SearchStem::make(juce::CharPointer_UTF8(c.keyword), c.withoutWildcards),
                  juce::CharPointer_UTF8(c.stem))
            << c.keyword << " " << c.withoutWildcards;
}
} // namespace
