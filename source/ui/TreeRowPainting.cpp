/*
 * Helpers shared by the tree rows' painting: a font lookup in the shared resources and the
 * selected row's background.
 */
#include "ui/TreeRowPainting.h"

#include "frame/CustomLookAndFeel2.h"
#include "frame/SharedRes.h"

namespace TreeRowPainting
{
juce::Font font(const juce::String& typefaceName, float height)
{
    const auto& typeface = SharedRes::getInstance()->getTypeface(typefaceName);
    // A missing typeface falls back to a plain font of the same height.
    return typeface != nullptr ? juce::Font(typeface).withHeight(height) : juce::Font(height);
}

void fillSelection(juce::Graphics& g, int left, int width, int height)
{
    const auto colour = CustomLookAndFeel2::s_treeViewSelectionColour;
    g.setGradientFill(juce::ColourGradient(colour.withMultipliedSaturation(0.5f), 0.0f, 0.0f, colour, 0.0f,
                                           (float)height, false));
    // The width is measured from left, so with left -20 and width 200 the filled area runs from
    // -20 to 200.
    g.fillRect(left, 0, width - left, height);
}
} // namespace TreeRowPainting
