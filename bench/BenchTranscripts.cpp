/*
 * Generates a repeatable transcript catalog: a fixed-seed random source builds a vocabulary of
 * word families, then draws each word of every chapter by Zipf rank from a cumulative-weight table
 * searched by binary search. A time mark is inserted every few words, and a few words are wrapped
 * in braces, parentheses or a star. While the middle chapter is written, collectPhrase watches the
 * stream of words to capture the two phrases. Chapters are nested into courses of 100 and lessons
 * of 10, and the XML is serialised once.
 */
#include "BenchTranscripts.h"

#include <algorithm>
#include <set>
#include <vector>

namespace
{
constexpr int vocabularySize = 20000;
// With a mark every 12 words and 5 seconds per mark, word 24 is preceded by "[0:10] ".
constexpr int wordsBetweenMarks = 12;
constexpr int secondsBetweenMarks = 5;

// Made-up words in families, as in speech, where "param" finds "parameter"
// and "parameters" too: each root comes with a few of its derived forms, at
// neighbouring ranks.
juce::StringArray makeVocabulary(juce::Random& random)
{
    const juce::String consonants("bcdfglmnprstvz");
    const juce::String vowels("aeiou");
    const juce::StringArray endings{"a",  "e",   "i",   "o",    "s",     "er",     "ers",
                                    "ed", "ing", "ive", "etto", "ation", "ations", "ment"};
    std::set<juce::String> seen;
    juce::StringArray words;

    while (words.size() < vocabularySize)
    {
        // Short words are the common ones, as in speech.
        const auto syllables = 1 + juce::jmin(3, words.size() / 2000 + random.nextInt(2));
        juce::String root;

        for (int s = 0; s < syllables; ++s)
            root << consonants[random.nextInt(consonants.length())]
                 << vowels[random.nextInt(vowels.length())];

        if (random.nextInt(3) == 0)
            root << consonants[random.nextInt(consonants.length())];

        // A repeated root is dropped and a new one drawn, so every word in the list is distinct.
        if (!seen.insert(root).second)
            continue;

        words.add(root);

        // Adds 0 to 4 derived forms. The size check stops the list at exactly vocabularySize, and
        // derived forms already seen are dropped.
        for (int n = random.nextInt(5); --n >= 0 && words.size() < vocabularySize;)
        {
            const auto derived = root + endings[random.nextInt(endings.size())];

            if (seen.insert(derived).second)
                words.add(derived);
        }
    }

    return words;
}

// Gathers consecutive plain words and freezes once it holds three. A word that is not stored
// empties the phrase, and an empty phrase starts only with a word that canStart allows.
void collectPhrase(juce::StringArray& phrase, const juce::String& word, bool stored, bool canStart)
{
    if (phrase.size() == 3)
        return;

    if (!stored || (phrase.isEmpty() && !canStart))
        phrase.clear();
    else
        phrase.add(word);
}
} // namespace

BenchTranscripts::BenchTranscripts(int numChapters, int wordsPerChapter)
{
    juce::Random random(20240601);
    const auto vocabulary = makeVocabulary(random);

    // Zipf: the word of rank r comes with weight 1 / r.
    std::vector<double> cumulative(vocabularySize);
    double total = 0.0;
    for (int r = 0; r < vocabularySize; ++r)
        cumulative[(size_t)r] = total += 1.0 / (r + 1);

    const auto pickRank = [&]
    {
        // A uniform point below the total lands on rank r with probability 1 / (r + 1) divided by
        // the total: about 9.5% for rank 0, since the total for 20000 ranks is about 10.5.
        const auto at = std::lower_bound(cumulative.begin(), cumulative.end(), random.nextDouble() * total);
        // min keeps the rank in range if rounding makes lower_bound return the end.
        return (int)std::min<size_t>((size_t)(at - cumulative.begin()), vocabularySize - 1);
    };

    commonWord = vocabulary[0];
    rareWord = vocabulary[vocabularySize / 4]; // about 25 times in 2 million words

    juce::XmlElement root("catalog");
    juce::XmlElement* course = nullptr;
    juce::XmlElement* lesson = nullptr;

    for (int c = 0; c < numChapters; ++c)
    {
        if (c % 100 == 0)
        {
            course = root.createNewChildElement("course");
            course->setAttribute("id", "course" + juce::String(c / 100));
        }

        if (c % 10 == 0)
            lesson = course->createNewChildElement("lesson");

        auto* chapter = lesson->createNewChildElement("chapter");
        const auto movieId = "movie" + juce::String(c);
        chapter->setAttribute("id", movieId);

        juce::String speech;
        speech.preallocateBytes((size_t)wordsPerChapter * 9);

        for (int w = 0; w < wordsPerChapter; ++w)
        {
            if (w % wordsBetweenMarks == 0)
            {
                // At word 156 this gives 65 seconds, written as "[1:05] ".
                const auto seconds = w / wordsBetweenMarks * secondsBetweenMarks;
                speech << "[" << seconds / 60 << ":" << juce::String(seconds % 60).paddedLeft('0', 2) << "] ";
            }

            const auto rank = pickRank();
            const auto word = vocabulary[rank];
            const auto kind = random.nextInt(200);

            // Three stored words in a row in the middle chapter: one that
            // starts with a word of middling frequency, and one that starts
            // with the most common word.
            if (c == numChapters / 2 && w >= wordsPerChapter / 4)
            {
                // Only kinds above 2 are written plain, so a phrase holds only words that appear
                // undecorated and in sequence in the text. Collection runs from a quarter of the
                // way into the middle chapter.
                collectPhrase(phrase, word, kind > 2, rank >= 200 && rank < 2000);
                collectPhrase(commonPhrase, word, kind > 2, rank == 0);
            }

            if (kind == 0)
                speech << "{" << word << "} ";
            else if (kind == 1)
                speech << "*" << word << " ";
            else if (kind == 2)
                speech << "(" << word << ") ";
            else
                speech << word << " ";
        }

        chapter->createNewChildElement("text")->addTextElement(speech);
    }

    text = root.toString();
}
