#include "frame/CustomLookAndFeel2.h"

namespace
{
// The alpha byte is the fraction of 255 with the remainder dropped (0.7 gives
// 0xB2); juce::Colour::withAlpha(float) would round it instead.
juce::Colour withTruncatedAlpha(juce::Colour colour, double alpha)
{
    return colour.withAlpha((juce::uint8)(alpha * 255.0));
}
} // namespace

// The derived colours below are made from members defined above them in this
// unit, so this order matters.
const juce::Colour CustomLookAndFeel2::s_baseOrange(0xFFFF9827);
const juce::Colour CustomLookAndFeel2::s_lightOrange(0xFFFFB45E);
const juce::Colour CustomLookAndFeel2::s_lighterOrange(0xFFFFCD9B);
const juce::Colour CustomLookAndFeel2::s_lightestOrange(0xFFFFD8B3);
const juce::Colour CustomLookAndFeel2::s_baseGreen(0xFF1DE300);
const juce::Colour CustomLookAndFeel2::s_treeViewSelectionColour(withTruncatedAlpha(s_baseOrange, 0.7));
const juce::Colour CustomLookAndFeel2::s_treeViewSearchColour(withTruncatedAlpha(s_baseGreen, 0.2));
const juce::Colour CustomLookAndFeel2::s_normalMarkersColour(0xFFFF9827);
const juce::Colour CustomLookAndFeel2::s_searchMarkersColour(0xFF7CE36D);
const juce::Colour CustomLookAndFeel2::s_displayBlue(0xFF5FAADC);
const juce::Colour CustomLookAndFeel2::s_displayDarkBlue(0xFF2C485D);
const juce::Colour CustomLookAndFeel2::s_displayOrange(0xFFDB7826);
const juce::Colour CustomLookAndFeel2::s_displayDarkOrange(0xFF623611);
const juce::Colour CustomLookAndFeel2::s_almostWhite(0xFF121212);
const juce::Colour CustomLookAndFeel2::s_almostWhiteOff(0xFF121212);
