/*
 * Parses a text's leading decimal number with getDoubleValue, but first walks past whitespace,
 * sign, digits and points to any exponent; an exponent with more significant digits than
 * longestExponent is swapped for it, which keeps the result infinite or zero.
 */
#include "engine/DecimalText.h"

#include <cstring>
#include <string>

namespace
{
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Far beyond any double's range, and far below an int's.
const char* const longestExponent = "99999";
} // namespace

double DecimalText::toDouble(const juce::String& text)
{
    const auto* start = text.toRawUTF8();
    const auto* p = start;

    while (*p != 0 && juce::CharacterFunctions::isWhitespace(*p))
        ++p;

    if (*p == '-' || *p == '+')
        ++p;

    while (isDigit(*p) || *p == '.')
        ++p;

    if (*p != 'e' && *p != 'E')
        return text.getDoubleValue();

    ++p;

    if (*p == '-' || *p == '+')
        ++p;

    // Leading zeros do not count.
    while (*p == '0')
        ++p;

    const auto* digits = p;

    while (isDigit(*p))
        ++p;

    // Five digits or fewer pass as they are; "1e-123456" becomes "1e-99999", which still reads as
    // zero.
    if (p - digits <= (int)std::strlen(longestExponent))
        return text.getDoubleValue();

    const auto shortened = std::string(start, digits) + longestExponent + p;
    return juce::String::fromUTF8(shortened.c_str()).getDoubleValue();
}
