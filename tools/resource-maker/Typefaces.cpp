/*
 * Loads a font file through the system typeface loader and copies its Latin-1 glyphs into a custom
 * typeface. It then checks that "A" has a glyph and writes the typeface into the caller's block,
 * each failing step returning a Result naming it.
 */
#include "Typefaces.h"

namespace Typefaces
{
juce::Result serialise(const juce::File& fontFile, juce::MemoryBlock& serialised)
{
    juce::MemoryBlock fontData;
    if (!fontFile.loadFileAsData(fontData))
        return juce::Result::fail("cannot read the font file");

    const auto source = juce::Typeface::createSystemTypefaceFor(fontData.getData(), fontData.getSize());
    if (source == nullptr)
        return juce::Result::fail("not a font file");

    juce::CustomTypeface typeface;
    typeface.setCharacteristics(source->getName(), source->getStyle(), source->getAscent(), 0);

    // Printable ASCII and the printable upper half of Latin-1; the control
    // codes in between have no glyphs.
    typeface.addGlyphsFromOtherTypeface(*source, 0x20, 0x7F - 0x20);
    typeface.addGlyphsFromOtherTypeface(*source, 0xA0, 0x100 - 0xA0);

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions("A", glyphs, offsets);
    // For one character the offsets hold its start and end, so offsets[1] is the advance of "A";
    // none means no Latin glyph was copied.
    if (glyphs.isEmpty() || offsets[1] <= 0.0f)
        return juce::Result::fail("the font has no Latin glyphs");

    serialised.reset();
    {
        juce::MemoryOutputStream stream(serialised, false);
        if (!typeface.writeToStream(stream))
            return juce::Result::fail("cannot serialise the typeface");
    }

    return juce::Result::ok();
}
} // namespace Typefaces
