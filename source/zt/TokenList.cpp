/*
 * Splits on ";" in one character scan and joins with the same separator, so splitting undoes
 * joining for tokens without ";".
 */
#include "zt/TokenList.h"

namespace zt
{

namespace
{
const juce::juce_wchar separator = ';';
}

TokenList TokenList::fromString(const juce::String& text)
{
    TokenList list;

    // Empty text gives no tokens, though a list holding one empty token also prints as "".
    if (text.isEmpty())
        return list;

    auto start = text.getCharPointer();

    for (auto p = start;; ++p)
    {
        const auto c = *p;

        // The terminating zero closes the last token. For example, "a;;b" gives three tokens with
        // an empty middle one, and "a;" ends with an empty token.
        if (c == separator || c == 0)
        {
            list.tokens.add(juce::String(start, p));
            start = p + 1;
        }

        if (c == 0)
            break;
    }

    return list;
}

juce::String TokenList::getToken(int index) const
{
    return juce::isPositiveAndBelow(index, tokens.size()) ? tokens[index] : juce::String();
}

juce::String TokenList::toString() const
{
    return tokens.joinIntoString(juce::String::charToString(separator));
}

} // namespace zt
