#pragma once

#include <juce_core/juce_core.h>

// A large transcript catalog for the benchmarks: chapters of synthetic
// speech whose words follow Zipf's law over a vocabulary of made-up words in
// families that share a stem (so a few words are very common, most are rare,
// and a stem finds several words, as in speech), with a time mark every
// 12 words and now and then a word in braces, a starred word or an aside in
// parentheses.
class BenchTranscripts
{
public:
    BenchTranscripts(int numChapters, int wordsPerChapter);

    const juce::String& getText() const { return text; }

    // A word spoken in only a few chapters and the most common word.
    const juce::String& getRareWord() const { return rareWord; }
    const juce::String& getCommonWord() const { return commonWord; }

    // Three words spoken one after another in a middle chapter: the first
    // of middling frequency (rank 200 to 2000), or the most common word.
    const juce::StringArray& getPhrase() const { return phrase; }
    const juce::StringArray& getCommonPhrase() const { return commonPhrase; }

private:
    juce::String text;
    juce::String rareWord;
    juce::String commonWord;
    juce::StringArray phrase;
    juce::StringArray commonPhrase;
};
