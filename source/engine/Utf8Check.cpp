/*
 * Checks and repairs UTF-8 from outside with one decoder, sequenceLength, which measures the
 * well-formed sequence at the start of the bytes. check walks the bytes one sequence at a time and
 * fails at the first broken one. The two isValid forms and isValidName differ only in whether
 * control characters are refused as well. toText uses the same decoder but does not fail: it
 * writes U+FFFD for a broken byte and moves on by one byte, so its output is always well-formed.
 */
#include "engine/Utf8Check.h"

#include <cstring>

namespace
{
// The length of the well-formed sequence at the start of the bytes, or 0
// when it is broken (a 0 byte counts as broken).
size_t sequenceLength(const unsigned char* p, size_t left)
{
    const auto first = p[0];

    if (first == 0)
        return 0;

    if (first < 0x80)
        return 1;

    size_t length = 0;
    // The lead byte picks the length and narrows the second byte's range; later bytes need only
    // the 10xxxxxx pattern, because the second byte alone rules out overlong forms, surrogates and
    // values above U+10FFFF.
    unsigned char low = 0x80, high = 0xbf; // allowed range of the second byte

    if (first >= 0xc2 && first <= 0xdf)
        length = 2;
    else if (first == 0xe0)
        length = 3, low = 0xa0; // no overlong form
    else if (first == 0xed)
        length = 3, high = 0x9f; // no surrogate
    else if (first >= 0xe1 && first <= 0xef)
        length = 3;
    else if (first == 0xf0)
        length = 4, low = 0x90; // no overlong form
    else if (first >= 0xf1 && first <= 0xf3)
        length = 4;
    else if (first == 0xf4)
        length = 4, high = 0x8f; // nothing above U+10FFFF
    else
        return 0;

    // The length is checked before any byte after the first is read, so a sequence cut off at the
    // end of the buffer is broken rather than a read past it.
    if (left < length || p[1] < low || p[1] > high)
        return 0;

    for (size_t i = 2; i < length; ++i)
        if ((p[i] & 0xc0) != 0x80)
            return 0;

    return length;
}

bool check(const char* data, size_t size, bool allowControls)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);

    for (size_t i = 0; i < size;)
    {
        // Only lead bytes reach this test; every multi-byte lead is 0xc2 or higher, so controls
        // can only be single bytes.
        if (!allowControls && (p[i] < 0x20 || p[i] == 0x7f))
            return false;

        const auto length = sequenceLength(p + i, size - i);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}
} // namespace

bool Utf8Check::isValid(const char* data, size_t size)
{
    return data != nullptr && check(data, size, true);
}

bool Utf8Check::isValid(const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    // strlen stops at the first 0, which for a juce::String is its terminator.
    return isValid(bytes, std::strlen(bytes));
}

bool Utf8Check::isValidName(const char* data, size_t size)
{
    return data != nullptr && check(data, size, false);
}

juce::String Utf8Check::toText(const char* data, size_t size)
{
    if (data == nullptr)
        return {};

    static const char replacement[] = "\xef\xbf\xbd";
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    juce::MemoryOutputStream out(size + 1);

    for (size_t i = 0; i < size;)
    {
        const auto length = sequenceLength(p + i, size - i);

        // One U+FFFD per rejected byte, then the next byte is tried anew: "\xe2\x82A" gives two
        // U+FFFD and then "A", since 0xe2 fails on the "A" and the lone 0x82 fails by itself.
        if (length == 0)
        {
            out.write(replacement, 3);
            ++i;
        }
        else
        {
            out.write(p + i, length);
            i += length;
        }
    }

    return juce::String::fromUTF8(static_cast<const char*>(out.getData()), (int)out.getDataSize());
}
