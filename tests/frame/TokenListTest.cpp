/*
 * Checks that zt::TokenList splits text at every ";" and joins tokens with one ";", using tables
 * of cases. tokensOf reads a list back through size and getToken, so each result compares as one
 * StringArray. The cases pin the edges: empty text gives no tokens, and blanks, backslashes and
 * quotes are kept as plain characters. A single empty token, or a token holding ";", does not come
 * back the same after a round trip.
 */
#include "zt/TokenList.h"

#include <gtest/gtest.h>

namespace
{
// Copies the tokens in index order, so one EXPECT_EQ compares the whole list.
juce::StringArray tokensOf(const zt::TokenList& list)
{
    juce::StringArray tokens;
    for (int i = 0; i < list.size(); ++i)
        tokens.add(list.getToken(i));
    return tokens;
}

struct SplitCase
{
    const char* text;
    juce::StringArray tokens;
};

TEST(TokenList, SplitsAtEverySeparatorWithoutTrimmingOrEscaping)
{
    // "" gives zero tokens but ";" gives two empty ones, so empty text never reads as one empty
    // token.
    const SplitCase cases[] = {
        {"", {}},
        {"cc", {"cc"}},
        {"a;;b", {"a", "", "b"}},
        {"mm;movie;3", {"mm", "movie", "3"}},
        {"a;", {"a", ""}},
        {";", {"", ""}},
        {" a ; b ", {" a ", " b "}},
        {"a\\;b", {"a\\", "b"}},
        {"\"a;b\"", {"\"a", "b\""}},
    };

    for (const auto& c : cases)
        EXPECT_EQ(tokensOf(zt::TokenList::fromString(c.text)), c.tokens) << "text: " << c.text;
}

struct JoinCase
{
    juce::StringArray tokens;
    const char* text;
};

TEST(TokenList, JoinsWithOneSeparatorBetweenNeighbours)
{
    const JoinCase cases[] = {
        {{}, ""}, {{"a"}, "a"}, {{""}, ""}, {{"a", "", "b"}, "a;;b"}, {{"x;y"}, "x;y"}, {{"", ""}, ";"},
    };

    for (const auto& c : cases)
    {
        zt::TokenList list;
        for (const auto& t : c.tokens)
            list.addToken(t);
        EXPECT_EQ(list.toString(), juce::String(c.text)) << c.tokens.joinIntoString("|");
    }
}

TEST(TokenList, RoundTripKeepsTokensWithoutSeparatorsExceptOneEmptyToken)
{
    zt::TokenList list;
    list.addToken(juce::String("mm"));
    list.addToken(juce::String("chapter-1"));
    // The int token is written as its digits, "3".
    list.addToken(3);
    EXPECT_EQ(list.toString(), "mm;chapter-1;3");
    EXPECT_EQ(tokensOf(zt::TokenList::fromString(list.toString())), tokensOf(list));

    zt::TokenList single;
    single.addToken(juce::String());
    EXPECT_EQ(zt::TokenList::fromString(single.toString()).size(), 0);

    zt::TokenList withSeparator;
    withSeparator.addToken(juce::String("x;y"));
    // "x;y" comes back as two tokens, since the separator inside it is not escaped.
    EXPECT_EQ(zt::TokenList::fromString(withSeparator.toString()).size(), 2);
}

TEST(TokenList, TokenOutsideTheListIsEmpty)
{
    const auto list = zt::TokenList::fromString("cf;movie");
    // Indexes below zero or at size() give an empty string.
    EXPECT_EQ(list.getToken(-1), "");
    EXPECT_EQ(list.getToken(2), "");
    EXPECT_EQ(list.getToken(1), "movie");
    EXPECT_EQ(zt::TokenList::fromString("").getToken(0), "");

    auto cleared = list;
    cleared.clear();
    EXPECT_EQ(cleared.size(), 0);
    EXPECT_EQ(cleared.toString(), "");
}
} // namespace
