#pragma once

#include <juce_core/juce_core.h>

// Reads the leading decimal number of a text from outside, as
// juce::String::getDoubleValue does. The toolkit's reader overflows an int on
// an exponent of ten digits or more (undefined behaviour); such an exponent
// is shortened first to one that gives the same result, infinity or zero.
class DecimalText
{
public:
    DecimalText() = delete;

    static double toDouble(const juce::String& text);
};
