#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

// What goes into the program's resource archive, entry by entry, and what
// each entry is made from.
namespace ArchiveContents
{
enum class Source
{
    iconTheme,  // an SVG icon of the installed Tango icon theme
    ownDrawing, // an SVG drawing of our own, under resources/
    fontFile    // an installed font file
};

enum class Output
{
    svg,     // the SVG text, recoloured when asked
    png,     // the SVG rendered into a PNG of the given size
    typeface // the font's Latin-1 glyphs in the toolkit's serialised form
};

// How a rendered picture is toned: "-down" button images look pressed, the
// favourite button with the flag off is grey.
enum class Tone
{
    natural,
    pressed,
    grey,
    greyPressed
};

// Colour codes replaced in the SVG text, each "from" colour required.
using Recolouring = std::vector<std::pair<juce::String, juce::String>>;

struct Entry
{
    juce::String name; // path inside the archive
    Output output;
    Source source;
    juce::String sourcePath; // relative to the source's folder
    int width = 0, height = 0;
    Tone tone = Tone::natural;
    Recolouring recolouring;
};

std::vector<Entry> getEntries();
} // namespace ArchiveContents
