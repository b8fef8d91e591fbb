#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's application-wide look, and the palette of colours that the
// tree rows, the markers and the look's own colour settings share.
class CustomLookAndFeel2 : public juce::LookAndFeel_V2
{
public:
    static const juce::Colour s_baseOrange;
    static const juce::Colour s_lightOrange;
    static const juce::Colour s_lighterOrange;
    static const juce::Colour s_lightestOrange;
    static const juce::Colour s_baseGreen;
    static const juce::Colour s_treeViewSelectionColour;
    static const juce::Colour s_treeViewSearchColour;
    static const juce::Colour s_normalMarkersColour;
    static const juce::Colour s_searchMarkersColour;
    static const juce::Colour s_displayBlue;
    static const juce::Colour s_displayDarkBlue;
    static const juce::Colour s_displayOrange;
    static const juce::Colour s_displayDarkOrange;
    // Both near-black: the texts they colour sit on light grey gradients.
    static const juce::Colour s_almostWhite;
    static const juce::Colour s_almostWhiteOff;
};
