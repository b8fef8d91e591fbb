#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Typefaces
{
// The Latin-1 glyphs (with their kerning) of a font file, in the toolkit's
// serialised custom-typeface form, which is zlib-compressed already.
juce::Result serialise(const juce::File& fontFile, juce::MemoryBlock& serialised);
} // namespace Typefaces
