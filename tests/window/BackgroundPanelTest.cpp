// The main-area panels: a colour with one optional image over it.
#include "ui/BackgroundPanel.h"

#include <gtest/gtest.h>

namespace
{
// Snapshots the whole panel without its children.
juce::Image paint(BackgroundPanel& panel)
{
    return panel.createComponentSnapshot(panel.getLocalBounds(), false);
}

// An ARGB image whose every pixel is the colour.
juce::Image filled(juce::Colour colour, int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    image.clear(image.getBounds(), colour);
    return image;
}
} // namespace

TEST(BackgroundPanel, WithoutAnImageItPaintsOnlyItsColour)
{
    BackgroundPanel panel("panel");
    panel.setSize(40, 30);
    EXPECT_EQ(panel.getBackgroundColour(), juce::Colours::transparentBlack);
    EXPECT_FALSE(panel.isOpaque());

    panel.setBackgroundColour(juce::Colour(0xFFE6E9EC));
    const auto image = paint(panel);
    // Two corners and the centre of the 40 x 30 panel.
    for (auto point : {juce::Point<int>(0, 0), juce::Point<int>(20, 15), juce::Point<int>(39, 29)})
        EXPECT_EQ(image.getPixelAt(point.x, point.y), juce::Colour(0xFFE6E9EC));
}

TEST(BackgroundPanel, AnImageIsDrawnCentredAndUnscaledOverTheColour)
{
    BackgroundPanel panel("panel");
    panel.setSize(40, 30);
    panel.setBackgroundColour(juce::Colours::white);
    // Passing the panel's own placement leaves its placement as it was.
    panel.setImage(filled(juce::Colours::red, 10, 10), panel.getPlacement());

    const auto image = paint(panel);
    // Centred in 40 x 30, the 10 x 10 image covers x 15 to 24 and y 10 to 19, so (14, 15) shows
    // the colour and (16, 15) the image.
    EXPECT_EQ(image.getPixelAt(20, 15), juce::Colours::red);
    EXPECT_EQ(image.getPixelAt(14, 15), juce::Colours::white); // left of the centred 10 x 10
    EXPECT_EQ(image.getPixelAt(16, 15), juce::Colours::red);
}

TEST(BackgroundPanel, TheSameImageAgainKeepsTheFirstPlacement)
{
    BackgroundPanel panel("panel");
    const auto picture = filled(juce::Colours::red, 10, 10);
    const juce::RectanglePlacement fitted(juce::RectanglePlacement::centred);

    panel.setImage(picture, fitted);
    EXPECT_EQ(panel.getPlacement().getFlags(), fitted.getFlags());

    // The same image again keeps the placement from the first call, although another placement is
    // given.
    panel.setImage(picture, juce::RectanglePlacement(juce::RectanglePlacement::xLeft));
    EXPECT_EQ(panel.getPlacement().getFlags(), fitted.getFlags());

    // A copy of the pixels is another image.
    panel.setImage(picture.createCopy(), juce::RectanglePlacement(juce::RectanglePlacement::xLeft));
    // juce::Image compares by its shared pixel data, so the copy counts as a new image and its
    // placement is taken.
    EXPECT_EQ(panel.getPlacement().getFlags(), juce::RectanglePlacement::xLeft);
}
