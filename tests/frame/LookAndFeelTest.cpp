// The program's own look, checked on rendered pixels.
#include "frame/ApplicationConstants.h"
#include "frame/CustomLookAndFeel2.h"
#include "frame/SearchTextEditorLookAndFeel.h"
#include "frame/SharedRes.h"
#include "support/QuietStartupPrompts.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using juce::Colour;
namespace Colours = juce::Colours;
using L = CustomLookAndFeel2;

// Every painted image starts filled with this colour, so the expected value of any translucent
// part is computed by overlaying it on this colour.
const Colour background = ApplicationConstants::s_backgroundColour;

// Rendering leaves a channel or two of rounding and anti-aliasing.
constexpr int tolerance = 4;

// Saves a rendered image next to the temporary files, for the reader of a
// failing test's log.
juce::String saveForLog(const juce::Image& image, const juce::String& name)
{
    // Only lowercase letters, digits and hyphens survive in the file name, so "button band normal"
    // is saved as "orvex-look-buttonbandnormal.png", and two checks whose names differ only in
    // dropped characters write the same file.
    const auto file =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("orvex-look-" + name.retainCharacters("abcdefghijklmnopqrstuvwxyz-0123456789") +
                          ".png");
    // FileOutputStream writes after the end of an existing file, so a PNG from an earlier failure
    // is deleted first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
    return file.getFullPathName();
}

// The difference is the largest gap over the four channels, alpha included: an actual (250, 250,
// 250, 255) against opaque white differs by 5 and fails at the default tolerance of 4.
testing::AssertionResult pixelIs(const juce::Image& image, int x, int y, Colour expected,
                                 const juce::String& name, int maxDifference = tolerance)
{
    const auto actual = image.getPixelAt(x, y);
    const int difference = juce::jmax(
        std::abs(actual.getRed() - expected.getRed()), std::abs(actual.getGreen() - expected.getGreen()),
        std::abs(actual.getBlue() - expected.getBlue()), std::abs(actual.getAlpha() - expected.getAlpha()));
    if (difference <= maxDifference)
        return testing::AssertionSuccess();

    // The failure message names both colours and where the image was saved, so a failing pixel can
    // be looked at in context.
    return testing::AssertionFailure()
           << name << ": pixel (" << x << ", " << y << ") is " << actual.toDisplayString(true)
           << ", expected " << expected.toDisplayString(true) << "; image saved as "
           << saveForLog(image, name);
}

// The component painted over the panels' background colour.
juce::Image paintOnBackground(juce::Component& component)
{
    // A cleared ARGB image the size of the component; the opaque fill below means the component's
    // translucent strokes blend over the background, as the expected colours assume.
    juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true,
                      juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(background);
    component.paintEntireComponent(g, false);
    return image;
}

// The colour of a vertical gradient from `top` at y `from` to `bottom` at y
// `to`, at row y.
Colour gradientAt(Colour top, float from, Colour bottom, float to, int y)
{
    // The position is clamped to 0..1, so rows above `from` get `top` and rows below `to` get
    // `bottom`. With from 1 and to 29, row 15 gives (15 - 1) / 28 = 0.5, halfway between the two
    // colours.
    return top.interpolatedWith(bottom, juce::jlimit(0.0f, 1.0f, ((float)y - from) / (to - from)));
}

// Each test takes the SharedRes singleton and its "/custom" look in SetUp, and TearDown deletes
// the singleton, so no test sees another's repository.
class LookAndFeel : public testing::Test
{
protected:
    void SetUp() override
    {
        shared = SharedRes::getInstance();
        ASSERT_NE(shared, nullptr);
        // dynamic_cast gives null when the look under "/custom" is not a CustomLookAndFeel2, and
        // the assertion then ends the test before `look` is used.
        look = dynamic_cast<CustomLookAndFeel2*>(shared->getLookAndFeel("/custom"));
        ASSERT_NE(look, nullptr);
    }

    void TearDown() override { SharedRes::deleteInstance(); }

    QuietStartupPrompts prompts;
    SharedRes* shared = nullptr;
    CustomLookAndFeel2* look = nullptr;
};

// Components that use a look must let go of it before the repository deletes it.
struct UsingLook
{
    UsingLook(juce::Component& c, juce::LookAndFeel* look) : component(c) { component.setLookAndFeel(look); }
    // Declared after its component in each test, this is destroyed first, so the component lets go
    // of the look before TearDown deletes the repository that owns it.
    ~UsingLook() { component.setLookAndFeel(nullptr); }
    juce::Component& component;
};

TEST_F(LookAndFeel, RegisteredLooksCarryTheirColoursAndFonts)
{
    struct Case
    {
        const char* name;
        int id;
        Colour colour;
    };
    // Each colour must be set on the look itself (isColourSpecified), not only found through a
    // default, and must match in all four channels.
    const Case cases[] = {
        {"button", juce::TextButton::buttonColourId, Colours::white},
        {"button on", juce::TextButton::buttonOnColourId, Colour(0xFFAAAAAA)},
        {"button text", juce::TextButton::textColourOffId, L::s_almostWhiteOff},
        {"alert text", juce::AlertWindow::textColourId, L::s_almostWhite},
        {"progress foreground", juce::ProgressBar::foregroundColourId, L::s_lighterOrange},
        {"menu highlight", juce::PopupMenu::highlightedBackgroundColourId, L::s_lighterOrange},
        {"editor highlight", juce::TextEditor::highlightColourId, L::s_lightestOrange},
        {"tree background", juce::TreeView::backgroundColourId, ApplicationConstants::s_backgroundColour},
        {"tree lines", juce::TreeView::linesColourId, Colours::transparentBlack},
        {"marker outline", 0x20003030, Colours::black},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(look->isColourSpecified(c.id)) << c.name;
        EXPECT_EQ(look->findColour(c.id).getARGB(), c.colour.getARGB()) << c.name;
    }

    juce::TextButton button;
    // The font height is fixed at 12.5 even though the button passed in is 30 pixels high.
    const auto buttonFont = look->getTextButtonFont(button, 30);
    // Typeface pointers are compared, so the font must use the very typeface object the repository
    // holds, not an equal one.
    EXPECT_EQ(buttonFont.getTypefacePtr(), shared->getTypeface("Lucida Grande Bold"));
    EXPECT_FLOAT_EQ(buttonFont.getHeight(), 12.5f);
    EXPECT_EQ(look->getPopupMenuFont().getTypefacePtr(), shared->getTypeface("Lucida Grande Regular"));
    EXPECT_FLOAT_EQ(look->getPopupMenuFont().getHeight(), 13.0f);

    auto* search = dynamic_cast<SearchTextEditorLookAndFeel*>(shared->getLookAndFeel("/searchEditor"));
    ASSERT_NE(search, nullptr);
    // Fully transparent white means the editor paints no fill of its own over the look's pill.
    EXPECT_EQ(search->findColour(juce::TextEditor::backgroundColourId).getARGB(), 0x00FFFFFFu);
}

// A text button is a glass lozenge: a dark outline, a white band along the
// top and a vertical gradient from its colour to a darker shade.
TEST_F(LookAndFeel, TextButtonDrawsItsLozengeInEachState)
{
    const Colour white = Colours::white, shade(0xFFD1D1D1);
    const Colour on(0xFFAAAAAA), onShade(0xFF7C7C7C);
    struct Case
    {
        const char* name;
        std::function<void(juce::TextButton&)> prepare;
        Colour top, bottom; // the gradient's ends
    };
    // Pressing reverses the gradient. Disabling keeps it at 20% alpha. Hovering draws the same as
    // normal.
    const Case cases[] = {
        {"normal", [](juce::TextButton&) {}, white, shade},
        {"pressed", [](juce::TextButton& b) { b.setState(juce::Button::buttonDown); }, shade, white},
        {"toggled on", [](juce::TextButton& b) { b.setToggleState(true, juce::dontSendNotification); }, on,
         onShade},
        {"disabled", [](juce::TextButton& b) { b.setEnabled(false); }, white.withAlpha(0.2f),
         shade.withAlpha(0.2f)},
        // Hovering changes nothing.
        {"mouse over", [](juce::TextButton& b) { b.setState(juce::Button::buttonOver); }, white, shade},
    };

    for (const auto& c : cases)
    {
        juce::TextButton button("OK");
        UsingLook using_(button, look);
        button.setSize(120, 30);
        c.prepare(button);
        const auto image = paintOnBackground(button);

        // The outline is 40% black over the background; pixel (60, 0) lies on the top row, away
        // from the rounded ends.
        const auto behind = background.overlaidWith(Colours::black.withAlpha(0.4f));
        // A face row stacks the outline colour, the gradient, half-transparent white and the
        // gradient again. The gradient runs from y 1 to y 29 of the 30-pixel button, so row 15 is
        // its midpoint.
        const auto face = [&](int y)
        {
            const auto gradient = gradientAt(c.top, 1.0f, c.bottom, 29.0f, y);
            return behind.overlaidWith(gradient)
                .overlaidWith(Colours::white.withAlpha(0.5f))
                .overlaidWith(gradient);
        };
        // The band's lower edge, between the rounded corners, lies a tenth
        // of a pixel into its row.
        const auto band = behind.overlaidWith(gradientAt(c.top, 1.0f, c.bottom, 29.0f, 1))
                              .overlaidWith(Colours::white.withAlpha(0.5f))
                              .interpolatedWith(face(1), 0.1f);

        EXPECT_TRUE(pixelIs(image, 60, 0, behind, juce::String("button outline ") + c.name));
        EXPECT_TRUE(pixelIs(image, 10, 1, band, juce::String("button band ") + c.name));
        // Rows 5, 15 and 25 sample the gradient near its top, middle and bottom.
        for (int y : {5, 15, 25})
            EXPECT_TRUE(pixelIs(image, 10, y, face(y), juce::String("button face ") + c.name));
    }
}

TEST_F(LookAndFeel, AlertBoxHasAGreyGradientAndItsIconOverTheCorner)
{
    struct Case
    {
        juce::MessageBoxIconType type;
        Colour iconColour;
        float iconX, iconY; // a point of the shape off its character, in icon sizes
    };
    const Case cases[] = {
        {juce::MessageBoxIconType::InfoIcon, Colour(0x605555FF), 0.2f, 0.4f},
        {juce::MessageBoxIconType::QuestionIcon, Colour(0x40B69900), 0.2f, 0.4f},
        {juce::MessageBoxIconType::WarningIcon, Colour(0x55FF5555), 0.2f, 0.75f},
    };

    for (const auto& c : cases)
    {
        juce::AlertWindow alert("Title", "A message long enough\nto take two lines.", c.type);
        UsingLook using_(alert, look);
        alert.addButton("OK", 1);
        // The alert sizes itself from its text and button; the assertion ensures rows 60 and 52,
        // used below, lie inside it.
        const int w = alert.getWidth(), h = alert.getHeight();
        ASSERT_GT(h, 100);
        const auto image = paintOnBackground(alert);
        const auto name = "alert " + juce::String((int)c.type);

        const auto top = Colour(0xFFE5E5E5), below = Colour(0xFFCCCCCC); // grey levels 0.9 and 0.8
        // Near the right end of the top row, the lighter grey sits under a 20% black edge.
        EXPECT_TRUE(
            pixelIs(image, w - 3, 0, top.overlaidWith(Colours::black.withAlpha(0.2f)), name + " top edge"));
        // Row 60 is past the gradient's end at row 52, so only the lower grey shows.
        EXPECT_TRUE(pixelIs(image, w - 3, 60, below, name + " below the gradient"));
        // The bottom row carries two black overlays, at 20% and 50%, over the lower grey.
        EXPECT_TRUE(pixelIs(
            image, w / 2, h - 1,
            below.overlaidWith(Colours::black.withAlpha(0.2f)).overlaidWith(Colours::black.withAlpha(0.5f)),
            name + " bottom edge"));

        // The icon's size: for a height of 110 it is min(130, 130) = 130, and for 105 it is 125.
        const int s = juce::jmin(130, h + 20);
        // With s = 130 and the information icon at (0.2, 0.4), x = 26 - 13 = 13 and y = 52 - 13 =
        // 39. The warning's 0.75 gives y = 97 - 13 = 84.
        const int x = (int)(c.iconX * (float)s) - s / 10, y = (int)(c.iconY * (float)s) - s / 10;
        // The icon's translucent colour lies over the gradient at that row; at y 39 the gradient
        // is 39 / 52 = 0.75 of the way down.
        EXPECT_TRUE(pixelIs(image, x, y, gradientAt(top, 0.0f, below, 52.0f, y).overlaidWith(c.iconColour),
                            name + " icon"));
    }
}

// The catalog tree's open/close mark is a grey triangle, pointing right
// while the item is closed and down while it is open.
TEST_F(LookAndFeel, TreeTrianglePointsRightWhenClosedAndDownWhenOpen)
{
    const Colour grey(0xFF8C8C8C);
    for (bool open : {false, true})
    {
        juce::Image image(juce::Image::ARGB, 40, 40, true, juce::SoftwareImageType());
        {
            juce::Graphics g(image);
            // The image starts cleared, so every pixel the triangle leaves alone stays transparent
            // black.
            look->drawTreeviewPlusMinusBox(g, {0.0f, 0.0f, 40.0f, 40.0f}, background, open, false);
        }
        const auto name = juce::String(open ? "open" : "closed") + " triangle";
        // (27, 20) lies right of centre, inside only the right-pointing triangle; (20, 27) lies
        // below centre, inside only the downward one.
        EXPECT_TRUE(
            pixelIs(image, 27, 20, open ? Colours::transparentBlack : grey, name + " right of centre"));
        EXPECT_TRUE(pixelIs(image, 20, 27, open ? grey : Colours::transparentBlack, name + " below centre"));
    }
}

TEST_F(LookAndFeel, ProgressBarShowsAnOrangeBarOnlyForAKnownProgress)
{
    const Colour barBackground(0xFFB9C3CE);
    const Colour shade(0xFFD1A87F); // the orange darkened
    struct Case
    {
        double progress;
        bool barAt50;
    };
    // Progress 0.5 fills the bar's left half, 1.0 fills all of it, and -1 (unknown progress) draws
    // no orange at all.
    for (const auto& c : {Case{0.5, true}, Case{1.0, true}, Case{-1.0, false}})
    {
        double value = c.progress;
        juce::ProgressBar bar(value);
        UsingLook using_(bar, look);
        juce::Image image(juce::Image::ARGB, 200, 20, true, juce::SoftwareImageType());
        {
            juce::Graphics g(image);
            look->drawProgressBar(g, bar, 200, 20, c.progress, {});
        }
        const auto name = "progress " + juce::String(c.progress);
        // The orange runs from y 1.5 to y 18.5 of the 20-pixel bar, so row 10 is (10 - 1.5) / 17 =
        // 0.5 of the way down.
        const auto orange = gradientAt(L::s_lighterOrange, 1.5f, shade, 18.5f, 10);

        EXPECT_TRUE(pixelIs(image, 50, 10, c.barAt50 ? orange : barBackground, name + " bar"));
        EXPECT_TRUE(pixelIs(image, 150, 10, c.progress >= 1.0 ? orange : barBackground, name + " rest"));
    }
}

// A scroll bar with nothing to scroll is drawn faintly.
TEST_F(LookAndFeel, ScrollBarFadesWhenItsContentFits)
{
    const Colour thumb(0xFFB9C3CE);
    struct Case
    {
        double visibleLength;
        juce::uint8 alpha;
    };
    // A tenth of the range visible draws an opaque thumb. The whole range visible, where the
    // content fits, draws it at alpha 51, a fifth.
    for (const auto& c : {Case{10.0, 255}, Case{100.0, 51}})
    {
        juce::ScrollBar bar(true);
        UsingLook using_(bar, look);
        bar.setRangeLimits(0.0, 100.0);
        bar.setCurrentRange(0.0, c.visibleLength);
        juce::Image image(juce::Image::ARGB, 14, 100, true, juce::SoftwareImageType());
        {
            juce::Graphics g(image);
            // The thumb starts at 10 and is 40 long, so (7, 30) lies inside it.
            look->drawScrollbar(g, bar, 0, 0, 14, 100, true, 10, 40, false, false);
        }
        // The faint thumb is blended at low alpha, so it gets twice the usual tolerance.
        EXPECT_TRUE(pixelIs(image, 7, 30, thumb.withAlpha(c.alpha),
                            "scroll bar thumb " + juce::String(c.alpha), c.alpha == 255 ? tolerance : 8));
    }
}

TEST_F(LookAndFeel, ToggleButtonShowsTheLitLampOnlyWhenTicked)
{
    for (bool ticked : {false, true})
        for (bool enabled : {true, false})
        {
            juce::ToggleButton button("Logging");
            UsingLook using_(button, look);
            button.setSize(120, 26);
            button.setToggleState(ticked, juce::dontSendNotification);
            button.setEnabled(enabled);
            // (14, 16) falls inside the lamp of a 120 by 26 toggle button.
            const auto pixel = paintOnBackground(button).getPixelAt(14, 16);

            // A lit lamp is blue well above red whatever the enabled state; an unlit one stays
            // near grey, with blue and red within 30 of each other.
            const int blueness = pixel.getBlue() - pixel.getRed();
            if (ticked)
                EXPECT_GT(blueness, 60) << "enabled " << enabled << ": " << pixel.toDisplayString(true);
            else
                EXPECT_LT(std::abs(blueness), 30)
                    << "enabled " << enabled << ": " << pixel.toDisplayString(true);
        }
}

// The search field is a white pill sunk under a dark top edge, with a grey
// magnifier at its left end.
TEST_F(LookAndFeel, SearchFieldIsASunkenWhitePillWithAMagnifier)
{
    juce::TextEditor editor("searchEditor");
    // The editor takes the look registered as "/searchEditor", not the fixture's "/custom" one.
    UsingLook using_(editor, shared->getLookAndFeel("/searchEditor"));
    editor.setSize(150, 22);
    const auto image = paintOnBackground(editor);

    EXPECT_TRUE(
        pixelIs(image, 75, 0, background.overlaidWith(Colours::black.withAlpha(0.4f)), "search top edge"));
    EXPECT_TRUE(pixelIs(image, 75, 11, Colours::white, "search field"));
    // (1, 1) lies outside the pill's rounded left end, so only the background shows there.
    EXPECT_TRUE(pixelIs(image, 1, 1, background, "search outside the rounded end"));
    // (8, 5) lies on the magnifier drawn at the pill's left end.
    EXPECT_TRUE(pixelIs(image, 8, 5, Colour(0xFF7F7F7F), "search magnifier"));
}
} // namespace
