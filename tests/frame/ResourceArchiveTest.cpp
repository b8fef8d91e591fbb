// The built-in resources as the rest of the program fetches them.
#include "frame/SharedRes.h"
#include "frame/StartupPrompts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Answers every start-up box without showing it.
struct SilentPrompts : StartupPrompts
{
    // Declining the replacement and ignoring every report means no start-up prompt waits on a
    // user.
    bool askReplaceFileWithFolder(const juce::File&) override { return false; }
    void announceTestSite(const juce::String&, const juce::File&) override {}
    void reportInvalidTestSite(const juce::String&, const juce::File&, const juce::String&) override {}
    void reportUnusableDataDirectory(const juce::File&) override {}
};

class ResourceArchive : public testing::Test
{
protected:
    // The prompts are made current before getInstance, so any start-up prompt raised by that call
    // goes to SilentPrompts.
    void SetUp() override
    {
        StartupPrompts::setCurrent(&prompts);
        shared = SharedRes::getInstance();
        ASSERT_NE(shared, nullptr);
    }

    void TearDown() override
    {
        // Deleting the instance gives each test a fresh SharedRes. The prompt pointer is cleared
        // because prompts dies with the fixture.
        SharedRes::deleteInstance();
        StartupPrompts::setCurrent(nullptr);
    }

    SilentPrompts prompts;
    SharedRes* shared = nullptr;
};

// Draws the drawable scaled by `scale` into a transparent image.
juce::Image render(const juce::Drawable& drawable, float scale, int width, int height)
{
    // A cleared ARGB software image: untouched pixels have alpha 0, and getPixelAt reads what was
    // drawn.
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    // The scale maps the drawable's units to pixels: at 50, the unit point (1, 1) lands on pixel
    // (50, 50).
    drawable.draw(g, 1.0f, juce::AffineTransform::scale(scale));
    return image;
}

TEST_F(ResourceArchive, IconTableHoldsTheDrawablesOfItsKeys)
{
    struct Case
    {
        int id;
        const char* key;
    };
    // Each id must return the very pointer that its key returns, so the icon table and the key
    // lookup share one drawable.
    const Case cases[] = {
        {SharedRes::downloadIcon, "/vector/go-bottom-green"},
        {SharedRes::playIcon, "/vector/play-small"},
        {2, "/vector/present"},
        {SharedRes::pauseIcon, "/vector/media-playback-pause"},
        {SharedRes::updateAvailableIcon, "/vector/go-bottom-blue"},
        {SharedRes::searchIcon, "/vector/system-search"},
        {SharedRes::removeIcon, "/vector/list-remove"},
        {SharedRes::homeIcon, "/vector/go-home"},
        {SharedRes::folderIcon, "/vector/folder"},
        {SharedRes::clearSearchIcon, "/vector/clear-search"},
        {SharedRes::systemIcon, "/vector/applications-system"},
        {SharedRes::helpIcon, "/vector/help-browser"},
        {SharedRes::downloadingIcon, "/vector/go-bottom-orange"},
    };

    for (const auto& c : cases)
    {
        const auto* icon = shared->getIcon((SharedRes::IconId)c.id);
        EXPECT_NE(icon, nullptr) << c.id;
        EXPECT_EQ(icon, shared->getDrawable(c.key)) << c.id << " " << c.key;
    }

    // Ids below zero or at numIcons lie outside the table and give null.
    EXPECT_EQ(shared->getIcon((SharedRes::IconId)-1), nullptr);
    EXPECT_EQ(shared->getIcon((SharedRes::IconId)SharedRes::numIcons), nullptr);
}

TEST_F(ResourceArchive, EveryImageIsThereInItsSize)
{
    struct Case
    {
        juce::StringArray names;
        int width, height;
    };
    juce::StringArray buttons;
    // Eleven faces times two states give 22 button names, all checked at 28 by 28.
    for (const auto* face : {"favorites", "favorites-on", "play", "pause", "next", "prev", "ffwd", "rwnd",
                             "marker", "originalsize", "toggletab"})
        for (const auto* state : {"-norm", "-down"})
            buttons.add(juce::String(face) + state);

    const Case cases[] = {
        {buttons, 28, 28},
        {{"icon-home", "icon-download", "icon-preferences", "icon-manual", "icon-close", "icon-favorites",
          "present"},
         16,
         16},
        {{"mac-close-normal", "mac-close-over", "mac-minimise-normal", "mac-minimise-over",
          "mac-maximise-normal", "mac-maximise-over"},
         14,
         16},
        {{"play-small"}, 15, 15},
    };

    for (const auto& c : cases)
    {
        for (const auto& name : c.names)
        {
            const auto& image = shared->getImage(name);
            EXPECT_TRUE(image.isValid()) << name;
            // The expected rectangle starts at the origin, so the comparison checks width and
            // height exactly.
            EXPECT_EQ(image.getBounds(), juce::Rectangle<int>(c.width, c.height)) << name;
        }
    }

    // A pressed button face differs from its normal one.
    EXPECT_NE(shared->getImage("play-norm").getPixelAt(14, 14),
              shared->getImage("play-down").getPixelAt(14, 14));

    const auto* playSmall = shared->getDrawable("/vector/play-small");
    ASSERT_NE(playSmall, nullptr);
    // The play-small drawable has the same 15 by 15 size as the play-small image.
    EXPECT_EQ(playSmall->getDrawableBounds(), juce::Rectangle<float>(15.0f, 15.0f));
}

TEST_F(ResourceArchive, EveryDrawableFetchedByKeyIsThere)
{
    for (const auto* key :
         {"/vector/process-stop", "/vector/led-off", "/vector/led-on", "/vector/cover-icon",
          "/vector/credits-icon", "/vector/partners-icon", "/vector/min-volume", "/vector/max-volume"})
    {
        const auto* drawable = shared->getDrawable(key);
        ASSERT_NE(drawable, nullptr) << key;
        // Non-empty bounds show the drawable has content to draw.
        EXPECT_FALSE(drawable->getDrawableBounds().isEmpty()) << key;
    }
}

// The mean colour of the clearly opaque pixels.
juce::Colour meanColour(const juce::Image& image)
{
    // Sums run in double. Only pixels with alpha above 200 count, so antialiased edges and the
    // transparent background do not dilute the colour.
    double r = 0, g = 0, b = 0;
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto c = image.getPixelAt(x, y); c.getAlpha() > 200)
            {
                r += c.getRed(), g += c.getGreen(), b += c.getBlue();
                ++count;
            }
    // With no opaque pixel the result is the default colour, whose zero channels fail every
    // dominance check below.
    return count == 0
               ? juce::Colour()
               : juce::Colour((juce::uint8)(r / count), (juce::uint8)(g / count), (juce::uint8)(b / count));
}

TEST_F(ResourceArchive, DownloadArrowsAreGreenBlueAndOrange)
{
    // Each icon is drawn at scale 1 into 48 by 48.
    const auto green = meanColour(render(*shared->getIcon(SharedRes::downloadIcon), 1.0f, 48, 48));
    const auto blue = meanColour(render(*shared->getIcon(SharedRes::updateAvailableIcon), 1.0f, 48, 48));
    const auto orange = meanColour(render(*shared->getIcon(SharedRes::downloadingIcon), 1.0f, 48, 48));

    // The margin of 40 asks for a clear lead of the named channel, not just a slightly larger
    // value.
    EXPECT_GT(green.getGreen(), green.getRed() + 40) << green.toString();
    EXPECT_GT(green.getGreen(), green.getBlue() + 40) << green.toString();
    EXPECT_GT(blue.getBlue(), blue.getRed() + 40) << blue.toString();
    // Orange needs red above green and green above blue, each by 40.
    EXPECT_GT(orange.getRed(), orange.getGreen() + 40) << orange.toString();
    EXPECT_GT(orange.getGreen(), orange.getBlue() + 40) << orange.toString();
}

TEST_F(ResourceArchive, BothTypefacesLoadAndDrawText)
{
    for (const auto* name : {"Lucida Grande Bold", "Lucida Grande Regular"})
    {
        const auto& typeface = shared->getTypeface(name);
        ASSERT_NE(typeface, nullptr) << name;
        // The typeface must be a CustomTypeface built from the embedded data, not a system font.
        EXPECT_NE(dynamic_cast<juce::CustomTypeface*>(typeface.get()), nullptr) << name;
        // The style is "Bold" exactly for the name that ends in Bold.
        EXPECT_EQ(typeface->getStyle() == "Bold", juce::String(name).endsWith("Bold")) << name;

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        // "A" maps to one glyph. offsets holds one more entry than glyphs, so offsets[1] is the
        // glyph's advance, in units of the font height.
        typeface->getGlyphPositions("A", glyphs, offsets);
        ASSERT_EQ(glyphs.size(), 1) << name;
        juce::Path outline;
        typeface->getOutlineForGlyph(glyphs[0], outline);
        EXPECT_FALSE(outline.isEmpty()) << name;
        EXPECT_GT(offsets[1], 0.3f) << name;

        juce::Image image(juce::Image::ARGB, 40, 24, true, juce::SoftwareImageType());
        {
            // The scope ends the Graphics before the pixels are read.
            juce::Graphics g(image);
            g.setColour(juce::Colours::black);
            g.setFont(juce::Font(typeface).withHeight(20.0f));
            g.drawSingleLineText("A", 4, 18);
        }
        // Pixels above half alpha are counted. More than 20 shows that the glyph was actually
        // inked.
        int inked = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                inked += image.getPixelAt(x, y).getAlpha() > 128 ? 1 : 0;
        EXPECT_GT(inked, 20) << name;
    }
}

// Pixels probed at the given unit coordinates of a drawable drawn at 50
// pixels per unit: 0 for transparent, else the expected opaque colour.
struct Probe
{
    float x, y;
    juce::uint32 argb;
};

void expectPixels(const juce::Drawable& drawable, float scale, const std::vector<Probe>& probes)
{
    // The image spans 5 units at the given scale, and each probe's coordinates are truncated to a
    // pixel.
    const auto image = render(drawable, scale, 5 * (int)scale, 5 * (int)scale);
    for (const auto& p : probes)
    {
        const auto pixel = image.getPixelAt((int)(p.x * scale), (int)(p.y * scale));
        // An argb of 0 expects near-transparency (alpha below 20). Any other value needs an exact
        // match, so probes keep clear of antialiased edges.
        if (p.argb == 0)
            EXPECT_LT(pixel.getAlpha(), 20) << "at " << p.x << ", " << p.y;
        else
            EXPECT_EQ(pixel.getARGB(), p.argb) << "at " << p.x << ", " << p.y;
    }
}

TEST_F(ResourceArchive, ClearSearchIsAGreyDiscWithADiagonalCrossCutOut)
{
    const auto* clearSearch = shared->getDrawable("/vector/clear-search");
    ASSERT_NE(clearSearch, nullptr);

    const juce::uint32 grey = 0xFF999999;
    // At scale 50 the centre probe (1, 1) reads pixel (50, 50).
    expectPixels(*clearSearch, 50.0f,
                 {
                     {1.0f, 1.0f, 0},     // the centre, inside the cross
                     {1.35f, 1.35f, 0},   // on a diagonal arm
                     {0.65f, 1.35f, 0},   // on the other diagonal
                     {1.5f, 1.0f, grey},  // between two arms
                     {1.0f, 0.45f, grey}, // between two arms
                     {1.6f, 1.6f, grey},  // past the end of an arm, still inside the disc
                     {0.1f, 0.1f, 0},     // outside the disc
                 });
}

TEST_F(ResourceArchive, VolumeIconsAreASpeakerWithArcsToItsRight)
{
    const auto* minVolume = shared->getDrawable("/vector/min-volume");
    const auto* maxVolume = shared->getDrawable("/vector/max-volume");
    ASSERT_NE(minVolume, nullptr);
    ASSERT_NE(maxVolume, nullptr);

    const juce::uint32 dark = 0xFF333333;
    // This is the offset along each axis of a point at 45 degrees on a circle of radius 0.5: about
    // 0.354. With the centre shifted to 2.3, the upper probe lands near (2.654, 1.646).
    const float diagonal = 0.5f * std::sqrt(0.5f);

    // The arc is the right half of a circle of radius 0.5 about (2, 2),
    // shifted right by 0.3 and stroked 0.5 wide.
    expectPixels(*minVolume, 40.0f,
                 {
                     {1.5f, 2.0f, dark},                       // the speaker
                     {2.3f + diagonal, 2.0f - diagonal, dark}, // the arc, upper half
                     {2.8f, 2.0f, dark},                       // the arc's rightmost point
                     {2.3f + diagonal, 2.0f + diagonal, dark}, // the arc, lower half
                     {2.3f, 2.0f, 0},                          // inside the arc
                     {2.1f, 2.0f, 0},                          // between the speaker and the arc
                     {3.8f, 2.0f, 0},                          // where only the big arc goes
                 });
    // The large icon adds an arc reaching 3.8, with a gap at 3.3 between the two arcs.
    expectPixels(*maxVolume, 40.0f, {{2.8f, 2.0f, dark}, {3.8f, 2.0f, dark}, {3.3f, 2.0f, 0}});

    // The bounds hold the speaker and the stroked, shifted arcs.
    const auto minBounds = minVolume->getDrawableBounds();
    EXPECT_NEAR(minBounds.getX(), 0.0f, 1.0e-3f);
    EXPECT_NEAR(minBounds.getY(), 0.0f, 1.0e-3f);
    // The outer arc's rightmost point 2.8 plus half the 0.5 stroke gives 3.05. The big arc gives
    // 3.8 + 0.25 = 4.05, and the looser tolerance allows for the stroke outline.
    EXPECT_NEAR(minBounds.getRight(), 3.05f, 1.0e-2f);
    EXPECT_NEAR(minBounds.getBottom(), 4.0f, 1.0e-3f);
    EXPECT_NEAR(maxVolume->getDrawableBounds().getRight(), 4.05f, 1.0e-2f);
}
} // namespace
