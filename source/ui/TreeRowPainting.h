#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the rows of the catalog tree share when they paint.
namespace TreeRowPainting
{
// The repository's typeface at the height; the toolkit's default typeface when it is missing.
juce::Font font(const juce::String& typefaceName, float height);

// The selected row's background: a vertical gradient from the paler selection
// colour at the top to the selection colour at the bottom, from `left` (the
// tree's left edge, in row coordinates) to the row's right edge.
void fillSelection(juce::Graphics& g, int left, int width, int height);
} // namespace TreeRowPainting
