#include "engine/TranscriptTokenizer.h"

#include <gtest/gtest.h>

namespace
{
// Writes what the tokenizer reports as "word@index" and "seconds@index".
class Recorder : public TranscriptTokenizer::Listener
{
public:
    void wordFound(int wordIndex, const char* utf8, int numBytes) override
    {
        words.add(juce::String::fromUTF8(utf8, numBytes) + "@" + juce::String(wordIndex));
    }

    void timeMarkFound(juce::int64 seconds, int wordIndex) override
    {
        marks.add(juce::String(seconds) + "@" + juce::String(wordIndex));
    }

    juce::StringArray words, marks;
};

struct Case
{
    const char* text;
    const char* words;
    const char* marks;
};

TEST(TranscriptTokenizer, WordsAndTimeMarks)
{
    const Case cases[] = {
        {"Hello world [00:05] again", "hello@0 world@1 again@2", "5@2"},
        // Parentheses: neither stored nor counted.
        {"Ciao (aside) mondo", "ciao@0 mondo@1", ""},
        {"a(b)c", "a@0 c@1", ""},
        {"(never closed hello", "", ""},
        // Braces: counted, not stored; the closing brace clears the flag
        // before the word it ends is judged.
        {"{off record} next", "record@1 next@2", ""},
        {"{word} next", "word@0 next@1", ""},
        {"{word next}", "next@1", ""},
        // A star leaves out the next word that ends, across brackets and
        // parentheses, and only that one.
        {"*skip this", "this@1", ""},
        {"skip* this", "this@1", ""},
        {"* (x) [00:01] skip this", "this@1", "1@0"},
        {"one ** two three", "one@0 three@2", ""},
        // Word characters: letters, digits and the six accented vowels.
        {"perch\xc3\xa9 \xc3\xa8 gi\xc3\xa0 cos\xc3\xac pu\xc3\xb2 pi\xc3\xb9",
         "perch\xc3\xa9@0 \xc3\xa8@1 gi\xc3\xa0@2 cos\xc3\xac@3 pu\xc3\xb2@4 pi\xc3\xb9@5", ""},
        {"dell'arte 2010", "dell@0 arte@1 2010@2", ""},
        {"Night SKY", "night@0 sky@1", ""},
        {"x] y", "x@0 y@1", ""},
        // Marks: minutes before the first colon, seconds after the last.
        {"[1:02:03]", "", "63@0"},
        {"[45]", "", "2745@0"},
        {"[1:2:3:4] a", "a@0", "64@0"},
        {"[ 0:05 ]", "", "5@0"},
        {"[music] a", "a@0", "0@0"},
        {"[0:05] a [0:05] b", "a@0 b@1", "5@0 5@1"},
        {"a[0:01]b", "a@0 b@1", "1@1"},
        {"[0:01] [0:02] a", "a@0", "1@0 2@0"},
        // The end of the text ends a word, but not a mark.
        {"last word", "last@0 word@1", ""},
        {"one [0:0", "one@0", ""},
        {"", "", ""},
    };

    for (const auto& c : cases)
    {
        Recorder recorder;
        EXPECT_TRUE(TranscriptTokenizer::tokenize(juce::CharPointer_UTF8(c.text), recorder)) << c.text;
        EXPECT_EQ(recorder.words.joinIntoString(" "), juce::CharPointer_UTF8(c.words)) << c.text;
        EXPECT_EQ(recorder.marks.joinIntoString(" "), c.marks) << c.text;
    }
}

TEST(TranscriptTokenizer, AStopRequestEndsTheRunBeforeTheNextCharacter)
{
    Recorder recorder;
    int asked = 0;

    // "ab cd": the stop comes before the fourth character, "c".
    const bool finished = TranscriptTokenizer::tokenize("ab cd", recorder, [&] { return ++asked > 3; });

    EXPECT_FALSE(finished);
    EXPECT_EQ(recorder.words.joinIntoString(" "), "ab@0");
    EXPECT_EQ(asked, 4);
}
} // namespace
