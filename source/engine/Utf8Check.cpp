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
    return isValid(bytes, std::strlen(bytes));
}

bool Utf8Check::isValidName(const char* data, size_t size)
{
    return data != nullptr && check(data, size, false);
}

bool Utf8Check::isBlankOrInvisible(juce::juce_wchar c)
{
    // Unicode's categories Cc, Zs, Zl, Zp and Cf (Unicode 15), as ranges.
    static constexpr juce::juce_wchar ranges[][2] = {
        {0x0000, 0x0020},   {0x007f, 0x00a0},   {0x00ad, 0x00ad},   {0x0600, 0x0605},   {0x061c, 0x061c},
        {0x06dd, 0x06dd},   {0x070f, 0x070f},   {0x0890, 0x0891},   {0x08e2, 0x08e2},   {0x1680, 0x1680},
        {0x180e, 0x180e},   {0x2000, 0x200f},   {0x2028, 0x202f},   {0x205f, 0x2064},   {0x2066, 0x206f},
        {0x3000, 0x3000},   {0xfeff, 0xfeff},   {0xfff9, 0xfffb},   {0x110bd, 0x110bd}, {0x110cd, 0x110cd},
        {0x13430, 0x1343f}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0001, 0xe0001}, {0xe0020, 0xe007f},
    };

    for (const auto& range : ranges)
        if (c >= range[0] && c <= range[1])
            return true;

    return false;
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
