#pragma once

#include <juce_core/juce_core.h>

// Checks bytes from outside before any toolkit string function walks them.
// The toolkit stores such bytes unchanged in a juce::String, and several of
// its string and path functions then step past the end of the text or loop
// for ever on a broken sequence; bytes that pass here are safe to hand on.
class Utf8Check
{
public:
    Utf8Check() = delete;

    // True for well-formed UTF-8 without a 0 byte: no stray or missing
    // continuation bytes, no overlong forms, no surrogates, nothing above
    // U+10FFFF.
    static bool isValid(const char* data, size_t size);

    // The same for a string's stored bytes (up to its terminating 0).
    static bool isValid(const juce::String& text);

    // Valid, and also free of control characters (below U+0020, and U+007F):
    // what a file name taken from outside may hold.
    static bool isValidName(const char* data, size_t size);

    // The bytes as a juce::String, each broken sequence (and each 0 byte)
    // replaced by U+FFFD: for showing or logging outside text that may be
    // damaged.
    static juce::String toText(const char* data, size_t size);
};
