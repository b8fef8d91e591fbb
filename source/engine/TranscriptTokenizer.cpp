#include "engine/TranscriptTokenizer.h"

#include <string>

namespace
{
enum State
{
    betweenWords,
    inWord,
    inBrackets,
    inParentheses
};

void appendUtf8(std::string& bytes, juce::juce_wchar c)
{
    if (c < 0x80)
    {
        bytes.push_back((char)c);
        return;
    }

    char encoded[8];
    juce::CharPointer_UTF8 end(encoded);
    end.write(c);
    bytes.append(encoded, (size_t)(end.getAddress() - encoded));
}
} // namespace

bool TranscriptTokenizer::isWordCharacter(juce::juce_wchar c)
{
    // The toolkit's test follows the C library's locale; these vowels must be
    // word characters whatever the locale says.
    switch (c)
    {
    case 0xE0: // à
    case 0xE8: // è
    case 0xE9: // é
    case 0xEC: // ì
    case 0xF2: // ò
    case 0xF9: // ù
        return true;
    default:
        return c != 0 && juce::CharacterFunctions::isLetterOrDigit(c);
    }
}

juce::int64 TranscriptTokenizer::getMarkSeconds(const juce::String& markText)
{
    const auto minutes = markText.upToFirstOccurrenceOf(":", false, false).getIntValue();
    const auto seconds = markText.fromLastOccurrenceOf(":", false, false).getIntValue();

    // In 64 bits, so that an absurd mark cannot overflow.
    return (juce::int64)minutes * 60 + seconds;
}

bool TranscriptTokenizer::tokenize(const juce::String& text, Listener& listener,
                                   const std::function<bool()>& shouldStop)
{
    bool star = false;
    bool brace = false;
    int wordIndex = 0;
    State state = betweenWords;

    // Positions are pointers into the text: indexing a UTF-8 string by
    // number would walk it from the start for every character.
    auto position = text.getCharPointer();
    auto wordStart = position;
    auto bracketStart = position;

    // Reused for every word: millions of words must not cost millions of
    // allocations.
    std::string word;

    auto endWord = [&]
    {
        if (!brace && !star)
        {
            word.clear();

            // The same mapping as juce::String::toLowerCase.
            for (auto p = wordStart; p != position;)
                appendUtf8(word, juce::CharacterFunctions::toLowerCase(p.getAndAdvance()));

            listener.wordFound(wordIndex, word.data(), (int)word.size());
        }

        star = false;
        ++wordIndex;
    };

    for (;;)
    {
        if (shouldStop != nullptr && shouldStop())
            return false;

        // The end of the text is one more step, with the character 0.
        const auto c = *position;

        if (c == '*')
            star = true;
        else if (c == '{')
            brace = true;
        else if (c == '}')
            brace = false;

        switch (state)
        {
        case betweenWords:
            if (isWordCharacter(c))
            {
                wordStart = position;
                state = inWord;
            }
            else if (c == '(')
            {
                state = inParentheses;
            }
            else if (c == '[')
            {
                bracketStart = position + 1;
                state = inBrackets;
            }
            else if (c == 0)
            {
                return true;
            }
            break;

        case inWord:
            if (isWordCharacter(c))
                break;

            endWord();

            if (c == 0)
                return true;

            if (c == '(')
            {
                state = inParentheses;
            }
            else if (c == '[')
            {
                bracketStart = position + 1;
                state = inBrackets;
            }
            else
            {
                state = betweenWords;
            }
            break;

        case inBrackets:
            if (c == ']')
            {
                listener.timeMarkFound(getMarkSeconds(juce::String(bracketStart, position)), wordIndex);
                state = betweenWords;
            }
            else if (c == 0)
            {
                return true;
            }
            break;

        case inParentheses:
            if (c == ')')
                state = betweenWords;
            else if (c == 0)
                return true;
            break;
        }

        ++position;
    }
}
