#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Splits one chapter's spoken text into the words and time marks that the
// search index stores.
//
// Words are runs of letters and digits (as the toolkit's letter test sees
// them, plus the Italian lower-case accented vowels à è é ì ò ù), counted
// from 0 and lower-cased. Text in parentheses is neither stored nor counted.
// "[m:ss]" (or "[h:mm:ss]", "[ss]") records a time mark at the index of the
// next word. A word inside braces, or the first word that ends after a "*",
// is counted but not stored. Brackets and parentheses do not nest.
class TranscriptTokenizer
{
public:
    TranscriptTokenizer() = delete;

    class Listener
    {
    public:
        virtual ~Listener() = default;

        // A word to store, lower-cased, at its index among all counted words,
        // as UTF-8 bytes that are valid only during the call.
        virtual void wordFound(int wordIndex, const char* utf8, int numBytes) = 0;

        // A time mark: its position in seconds and the index of the next word.
        virtual void timeMarkFound(juce::int64 seconds, int wordIndex) = 0;
    };

    // Runs over the text. `shouldStop` is asked before every character; when
    // it says so the run ends there and returns false.
    static bool tokenize(const juce::String& text, Listener& listener,
                         const std::function<bool()>& shouldStop = nullptr);

    static bool isWordCharacter(juce::juce_wchar character);

    // The seconds of a mark's text: minutes (before the first ":") times 60
    // plus seconds (after the last ":"); without ":" both are the whole text,
    // and text that is not a number counts as 0.
    static juce::int64 getMarkSeconds(const juce::String& markText);
};
