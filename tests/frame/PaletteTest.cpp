/*
 * Pins each static colour of CustomLookAndFeel2 to an exact packed ARGB value. Any change to the
 * palette then fails as a named case, and the failure shows the colour's actual string form.
 */
#include "frame/CustomLookAndFeel2.h"

#include <gtest/gtest.h>

namespace
{
TEST(Palette, HoldsItsExactValues)
{
    using L = CustomLookAndFeel2;
    struct Case
    {
        const char* name;
        juce::Colour colour;
        juce::uint32 argb;
    };
    // Each row holds the name printed on failure, the colour under test and the expected packed
    // value.
    const Case cases[] = {
        {"baseOrange", L::s_baseOrange, 0xFFFF9827},
        {"lightOrange", L::s_lightOrange, 0xFFFFB45E},
        {"lighterOrange", L::s_lighterOrange, 0xFFFFCD9B},
        {"lightestOrange", L::s_lightestOrange, 0xFFFFD8B3},
        {"baseGreen", L::s_baseGreen, 0xFF1DE300},
        // Alphas 0.7 and 0.2 of 255 with the remainder dropped, not rounded.
        {"treeViewSelectionColour", L::s_treeViewSelectionColour, 0xB2FF9827},
        {"treeViewSearchColour", L::s_treeViewSearchColour, 0x331DE300},
        {"normalMarkersColour", L::s_normalMarkersColour, 0xFFFF9827},
        {"searchMarkersColour", L::s_searchMarkersColour, 0xFF7CE36D},
        {"displayBlue", L::s_displayBlue, 0xFF5FAADC},
        {"displayDarkBlue", L::s_displayDarkBlue, 0xFF2C485D},
        {"displayOrange", L::s_displayOrange, 0xFFDB7826},
        {"displayDarkOrange", L::s_displayDarkOrange, 0xFF623611},
        {"almostWhite", L::s_almostWhite, 0xFF121212},
        {"almostWhiteOff", L::s_almostWhiteOff, 0xFF121212},
    };

    // getARGB packs alpha together with the three channels, so a colour that differs only in alpha
    // fails too.
    for (const auto& c : cases)
        EXPECT_EQ(c.colour.getARGB(), c.argb) << c.name << " is " << c.colour.toString();
}
} // namespace
