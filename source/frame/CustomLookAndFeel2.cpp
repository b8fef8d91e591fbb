/*
 * Draws the program's buttons, tick boxes, alert boxes, progress bars, scroll bars, tree
 * triangles, menus, window frames and table headers, overriding parts of the toolkit's
 * LookAndFeel_V2. Most raised shapes go through drawGlassLozenge, which builds three outlines with
 * makeLozengePath from per-corner data and paints them in layers; button backgrounds and the
 * progress bar both use it. Fonts are kept as a value plus a flag set through storeFont; the
 * text-button and popup-menu getters fall back to LookAndFeel_V2 while the flag is off. The
 * tick-box pictures are borrowed pointers, and the window buttons take their images from the
 * shared resource repository when it exists.
 */
#include "frame/CustomLookAndFeel2.h"

#include "frame/SharedRes.h"

namespace
{
using juce::Colour;
namespace Colours = juce::Colours;

// The alpha byte is the fraction of 255 with the remainder dropped (0.7 gives
// 0xB2); juce::Colour::withAlpha(float) would round it instead.
Colour withTruncatedAlpha(Colour colour, double alpha)
{
    return colour.withAlpha((juce::uint8)(alpha * 255.0));
}

// An opaque grey whose colour bytes are the level times 255 with the
// remainder dropped (juce::Colour::greyLevel rounds).
Colour grey(float level)
{
    // 0.85 gives 216 (216.75 with the fraction dropped), where rounding would give 217.
    const auto byte = (juce::uint8)(level * 255.0f);
    return Colour(byte, byte, byte);
}

// A vertical gradient from `top` at y `from` to `bottom` at y `to`, the end
// colours continuing beyond.
juce::ColourGradient verticalGradient(Colour top, float from, Colour bottom, float to)
{
    // Both points share x = 0, so the colour changes with y alone, whatever the shape's x.
    return juce::ColourGradient(top, 0.0f, from, bottom, 0.0f, to, false);
}

// One corner of a lozenge outline: a quarter circle around `centre` when
// rounded, else the sharp point `corner`.
struct LozengeCorner
{
    // When rounded, only centre is used and corner is ignored; otherwise the reverse.
    bool rounded;
    juce::Point<float> corner;
    juce::Point<float> centre;
};

// A closed outline through the four corners, clockwise from the top-left,
// each rounded corner a quarter circle of `radius` around its centre.
juce::Path makeLozengePath(const LozengeCorner (&corners)[4], float radius)
{
    using juce::MathConstants;
    juce::Path path;

    for (int i = 0; i < 4; ++i)
    {
        const auto& c = corners[i];
        if (c.rounded)
        {
            // Top-left runs from the left point (angle -pi/2) to the top one
            // (angle 0); every next corner a quarter turn further.
            const float start = (float)(i - 1) * MathConstants<float>::halfPi;
            // Only the first corner starts the sub-path; each later arc joins the outline with a
            // straight edge from the point before it. Corner 2, for example, runs from pi/2 (its
            // right point) to pi (its bottom point).
            path.addCentredArc(c.centre.x, c.centre.y, radius, radius, 0.0f, start,
                               start + MathConstants<float>::halfPi, i == 0);
        }
        else if (i == 0)
        {
            // A sharp first corner starts the outline at its point; later sharp corners only add
            // an edge to theirs.
            path.startNewSubPath(c.corner);
        }
        else
        {
            path.lineTo(c.corner);
        }
    }

    // Adds the left edge back to where corner 0 began.
    path.closeSubPath();
    return path;
}
} // namespace

// The derived colours below are made from members defined above them in this
// unit, so this order matters.
const juce::Colour CustomLookAndFeel2::s_baseOrange(0xFFFF9827);
const juce::Colour CustomLookAndFeel2::s_lightOrange(0xFFFFB45E);
const juce::Colour CustomLookAndFeel2::s_lighterOrange(0xFFFFCD9B);
const juce::Colour CustomLookAndFeel2::s_lightestOrange(0xFFFFD8B3);
const juce::Colour CustomLookAndFeel2::s_baseGreen(0xFF1DE300);
// s_baseOrange at alpha 178, which is 0.7 of 255 with the fraction dropped.
const juce::Colour CustomLookAndFeel2::s_treeViewSelectionColour(withTruncatedAlpha(s_baseOrange, 0.7));
// s_baseGreen at alpha 51, 0.2 of 255.
const juce::Colour CustomLookAndFeel2::s_treeViewSearchColour(withTruncatedAlpha(s_baseGreen, 0.2));
// The same value as s_baseOrange, but a constant of its own, so the two can be changed apart.
const juce::Colour CustomLookAndFeel2::s_normalMarkersColour(0xFFFF9827);
const juce::Colour CustomLookAndFeel2::s_searchMarkersColour(0xFF7CE36D);
const juce::Colour CustomLookAndFeel2::s_displayBlue(0xFF5FAADC);
const juce::Colour CustomLookAndFeel2::s_displayDarkBlue(0xFF2C485D);
const juce::Colour CustomLookAndFeel2::s_displayOrange(0xFFDB7826);
const juce::Colour CustomLookAndFeel2::s_displayDarkOrange(0xFF623611);
const juce::Colour CustomLookAndFeel2::s_almostWhite(0xFF121212);
const juce::Colour CustomLookAndFeel2::s_almostWhiteOff(0xFF121212);

// The pointers are kept as given; either may be null, and drawTickBox then draws nothing for that
// state.
CustomLookAndFeel2::CustomLookAndFeel2(const juce::Drawable* tickBoxOff_, const juce::Drawable* tickBoxOn_)
    : tickBoxOff(tickBoxOff_), tickBoxOn(tickBoxOn_)
{
}

// The tick-box pictures may already be gone when the repository deletes this
// look, so they are not touched here.
CustomLookAndFeel2::~CustomLookAndFeel2() = default;

namespace
{
// With null the old font stays stored but the flag drops; the text-button and popup-menu getters
// then return the toolkit's font again.
void storeFont(const juce::Font* font, juce::Font& stored, bool& isSet)
{
    if (font != nullptr)
        stored = *font;
    isSet = font != nullptr;
}
} // namespace

void CustomLookAndFeel2::setTextButtonFont(const juce::Font* font)
{
    storeFont(font, textButtonFont, textButtonFontSet);
}

void CustomLookAndFeel2::setDocumentWindowTitleFont(const juce::Font* font)
{
    storeFont(font, documentWindowTitleFont, documentWindowTitleFontSet);
}

void CustomLookAndFeel2::setTableHeaderFont(const juce::Font* font)
{
    storeFont(font, tableHeaderFont, tableHeaderFontSet);
}

void CustomLookAndFeel2::setPopupMenuFont(const juce::Font* font)
{
    storeFont(font, popupMenuFont, popupMenuFontSet);
}

void CustomLookAndFeel2::drawGlassLozenge(juce::Graphics& g, float x, float y, float width, float height,
                                          const juce::Colour& colour, float outlineThickness,
                                          float cornerSize, bool flatOnLeft, bool flatOnRight, bool flatOnTop,
                                          bool flatOnBottom, bool pressed)
{
    // The graphics state is restored on return, so the colours and gradients set below do not
    // carry over to the caller's later drawing.
    const juce::Graphics::ScopedSaveState state(g);

    const float t = outlineThickness;
    const float c = cornerSize;
    // Brightness 0.18 lower, clamped at 0: brightness 0.9 gives 0.72, and 0.1 gives 0.
    const auto darker = colour.withBrightness(juce::jmax(0.0f, colour.getBrightness() - 0.18f));

    // A corner is rounded only when neither edge meeting there is flat; a button joined on its
    // left, for example, gets square top-left and bottom-left corners.
    const bool rounded[4] = {!flatOnLeft && !flatOnTop, !flatOnRight && !flatOnTop,
                             !flatOnRight && !flatOnBottom, !flatOnLeft && !flatOnBottom};
    const float right = x + width, bottom = y + height;
    // Each arc centre sits c in from both edges of its corner, so the arc touches both edges.
    const juce::Point<float> centres[4] = {
        {x + c, y + c}, {right - c, y + c}, {right - c, bottom - c}, {x + c, bottom - c}};
    // Which way is outwards for each corner, clockwise from the top-left.
    const juce::Point<float> outwards[4] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};

    LozengeCorner outer[4], inner[4], highlight[4];
    for (int i = 0; i < 4; ++i)
    {
        const bool isTop = i < 2;
        // Left corners (0 and 3) take x and the others right; the two top corners take y and the
        // others bottom.
        outer[i] = {rounded[i], {i == 0 || i == 3 ? x : right, isTop ? y : bottom}, centres[i]};
        // Moves the sharp point t inwards on both axes: with t = 1 the top-left (x, y) becomes (x
        // + 1, y + 1). The centre stays put and the radius shrinks by t, so inner arcs are
        // concentric with the outer ones.
        inner[i] = {rounded[i], outer[i].corner - outwards[i] * t, centres[i]};

        // The highlight is the inner shape with its top edge a further
        // outline thickness down, its rounded corners a tenth of a pixel
        // further out.
        highlight[i] = inner[i];
        if (isTop)
        {
            // Only the top corners move down, so the highlight's bottom edge stays the inner
            // shape's.
            highlight[i].corner.y += t;
            highlight[i].centre.y += t;
        }
        if (rounded[i])
            highlight[i].centre += outwards[i] * 0.1f;
    }

    // Keeps the rim between outer and inner arcs t wide; c = 5 with t = 1 gives 4, and the
    // progress bar's c = 0 with t = 0.5 gives 0.
    const float innerRadius = juce::jmax(c - t, 0.0f);
    const auto outerPath = makeLozengePath(outer, c);
    const auto innerPath = makeLozengePath(inner, innerRadius);
    const auto highlightPath = makeLozengePath(highlight, innerRadius);

    // The outer shape in translucent black; only the rim of width t between it and the inner shape
    // stays visible as the outline.
    g.setColour(Colours::black.withAlpha(0.4f));
    g.fillPath(outerPath);

    // The gradient spans the inner area, from y + t to bottom - t; pressed reverses it, so the
    // darker colour is on top.
    const auto gradient = pressed ? verticalGradient(darker, y + t, colour, bottom - t)
                                  : verticalGradient(colour, y + t, darker, bottom - t);
    g.setGradientFill(gradient);
    g.fillPath(innerPath);

    g.setColour(Colours::white.withAlpha(0.5f));
    // Lightens the whole inner shape; repainting the highlight over it leaves the white only on
    // the band t tall along the inner top edge, the glass shine.
    g.fillPath(innerPath);

    g.setGradientFill(gradient);
    g.fillPath(highlightPath);
}

void CustomLookAndFeel2::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool, bool isButtonDown)
{
    // The button's own colours decide, whatever colour the caller passes;
    // the mouse hovering changes nothing.
    const auto id =
        button.getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId;
    // withAlpha replaces the colour's own alpha: enabled buttons are opaque, disabled ones are
    // 0.2.
    const auto colour = button.findColour(id).withAlpha(button.isEnabled() ? 1.0f : 0.2f);

    // A 1-pixel outline and corners of 5; an edge connected to a neighbour is drawn flat, so
    // grouped buttons meet squarely.
    drawGlassLozenge(g, 0.0f, 0.0f, (float)button.getWidth(), (float)button.getHeight(), colour, 1.0f, 5.0f,
                     button.isConnectedOnLeft(), button.isConnectedOnRight(), button.isConnectedOnTop(),
                     button.isConnectedOnBottom(), isButtonDown);
}

juce::Font CustomLookAndFeel2::getTextButtonFont(juce::TextButton& button, int buttonHeight)
{
    // Falls back to the toolkit's font for this button and height while no font is set.
    return textButtonFontSet ? textButtonFont : LookAndFeel_V2::getTextButtonFont(button, buttonHeight);
}

void CustomLookAndFeel2::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button,
                                          bool isMouseOverButton, bool isButtonDown)
{
    const int width = button.getWidth(), height = button.getHeight();
    // The box side is at most 20 and 6 less than the height: height 24 gives 18, height 30 gives
    // 20.
    const int s = juce::jmin(20, height - 6);

    // The box starts 4 pixels in and is centred vertically.
    drawTickBox(g, button, 4.0f, (float)(height - s) * 0.5f, (float)s, (float)s, button.getToggleState(),
                button.isEnabled(), isMouseOverButton, isButtonDown);

    g.setColour(button.findColour(juce::ToggleButton::textColourId));
    // Without a set font, the size is three quarters of the height, capped at 15: height 16 gives
    // 12, height 24 gives 15.
    g.setFont(textButtonFontSet ? textButtonFont : juce::Font(juce::jmin((float)height * 0.75f, 15.0f)));

    if (!button.isEnabled())
        g.setOpacity(0.5f);

    // The text starts 1 pixel after the box (which ends at 4 + s) and stops 2 pixels before the
    // right edge, in up to 10 lines, squeezed to no less than 0.7 of its width.
    g.drawFittedText(button.getButtonText(), s + 5, 0, width - s - 7, height,
                     juce::Justification::centredLeft, 10, 0.7f);
}

void CustomLookAndFeel2::drawTickBox(juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                     bool ticked, bool, bool, bool)
{
    // The lamp alone tells the state: a disabled box looks like an enabled one.
    if (const auto* picture = ticked ? tickBoxOn : tickBoxOff)
        picture->drawWithin(g, {x + 1.0f, y + 1.0f, w - 2.0f, h - 2.0f}, juce::RectanglePlacement::centred,
                            1.0f);
}

void CustomLookAndFeel2::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                                      const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    const int width = alert.getWidth(), height = alert.getHeight();

    // Grey 0.9 fades to 0.8 over the top 52 pixels; below that the end colour continues.
    g.setGradientFill(verticalGradient(grey(0.9f), 0.0f, grey(0.8f), 52.0f));
    g.fillRect(0, 0, width, height);

    // A faint outline, a darker last row and a light line along the top and left inner edges.
    g.setColour(Colours::black.withAlpha(0.2f));
    g.drawRect(0, 0, width, height);
    g.setColour(Colours::black.withAlpha(0.5f));
    g.fillRect(0, height - 1, width, 1);
    g.setColour(Colours::white.withAlpha(0.1f));
    g.fillRect(1, 1, width - 1, 1);
    g.fillRect(1, 2, 1, height - 2);

    // The icon is at most 130 and at most the height plus 20; with extra components or more than
    // two buttons it is also at most the text height plus 50. Height 100, text height 40 and three
    // buttons give min(130, 120) = 120, then min(120, 90) = 90.
    int iconSize = juce::jmin(130, height + 20);
    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        iconSize = juce::jmin(iconSize, textArea.getHeight() + 50);

    // The icon sticks out over the top-left corner.
    const juce::Rectangle<float> icon((float)(iconSize / -10), (float)(iconSize / -10), (float)iconSize,
                                      (float)iconSize);
    // Stays 0 without an icon, so the text keeps its whole area.
    int iconSpaceUsed = 0;

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        juce::Path shape;
        Colour colour;
        char character;

        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            colour = Colour(0x55FF5555);
            character = '!';
            shape.addTriangle(icon.getCentreX(), icon.getY(), icon.getRight(), icon.getBottom(), icon.getX(),
                              icon.getBottom());
            // Rounds the triangle's corners with radius 5.
            shape = shape.createPathWithRoundedCorners(5.0f);
        }
        else
        {
            // Any type other than warning and info gets the question mark and its own colour.
            const bool info = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon;
            colour = Colour(info ? 0x605555FF : 0x40B69900);
            character = info ? 'i' : '?';
            shape.addEllipse(icon);
        }

        // The character is cut out of the shape.
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText(juce::Font(icon.getHeight() * 0.9f, juce::Font::bold),
                             juce::String::charToString(character), icon.getX(), icon.getY(), icon.getWidth(),
                             icon.getHeight(), juce::Justification::centred, 1, 0.7f);
        // Adds the glyph outlines to the shape; with even-odd filling the area where they overlap
        // it is left unfilled, which cuts the character out.
        glyphs.createPath(shape);
        shape.setUsingNonZeroWinding(false);

        g.setColour(colour);
        g.fillPath(shape);
        // A fixed 80 pixels, whatever the icon's size.
        iconSpaceUsed = 80;
    }

    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    textLayout.draw(g, textArea.withTrimmedLeft(iconSpaceUsed).toFloat());
}

void CustomLookAndFeel2::drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                         double progress, const juce::String& textToShow)
{
    const auto background = bar.findColour(juce::ProgressBar::backgroundColourId);
    const auto foreground = bar.findColour(juce::ProgressBar::foregroundColourId);

    // The whole bar area is filled first, so space past the progress shows the background.
    g.fillAll(background);

    // An unknown progress (the toolkit's -1) shows no bar at all.
    if (progress >= 0.0 && progress <= 1.0)
        drawGlassLozenge(g, 1.0f, 1.0f, (float)juce::jmin(progress * (width - 2.0), width - 2.0),
                         (float)(height - 2), foreground, 0.5f, 0.0f, true, true, true, true, false);

    if (textToShow.isNotEmpty())
    {
        // A colour that stands out against both the background and the bar, so the text reads over
        // either.
        g.setColour(Colour::contrasting(background, foreground));
        // Text 0.6 of the bar's height, centred over the whole bar.
        g.setFont((float)height * 0.6f);
        g.drawText(textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

namespace
{
// A scroll bar with nothing to scroll is drawn faintly.
float scrollbarAlpha(const juce::ScrollBar& bar)
{
    // The visible range equal to the whole limit means everything already shows.
    return bar.getCurrentRange() == bar.getRangeLimit() ? 0.2f : 1.0f;
}

Colour scrollbarColour(const juce::ScrollBar& bar, int colourId, float alpha)
{
    // Scales the colour's own alpha: a colour at 0.5 on a faint bar ends at 0.1.
    return bar.findColour(colourId).withMultipliedAlpha(alpha);
}
} // namespace

void CustomLookAndFeel2::drawScrollbarButton(juce::Graphics& g, juce::ScrollBar& bar, int width, int height,
                                             int buttonDirection, bool, bool, bool)
{
    const float alpha = scrollbarAlpha(bar);

    g.setColour(scrollbarColour(bar, juce::ScrollBar::backgroundColourId, alpha));
    g.fillRect(0, 0, width, height);
    g.setColour(scrollbarColour(bar, juce::ScrollBar::trackColourId, alpha));
    g.fillRoundedRectangle(1.0f, 1.0f, (float)(width - 2), (float)(height - 2), 2.0f);

    const float m = (float)(juce::jmin(width, height) - 2);
    // m is the shorter side less 2; the arrow's square is half of m, or m - 9 when that is larger.
    // A 16-pixel button gives m 14 and s 7; a 30-pixel one gives m 28 and s 19.
    const float s = juce::jmax(m * 0.5f, m - 9.0f);

    // The tip first, then the two corners of the base, in a square of side s.
    juce::Point<float> corners[3];
    // The arrow corners are fractions of the square; any other direction gets the background and
    // track but no arrow.
    switch (buttonDirection)
    {
    case 0: // up
        corners[0] = {0.5f, 0.125f}, corners[1] = {0.0f, 0.875f}, corners[2] = {1.0f, 0.875f};
        break;
    case 1: // right
        corners[0] = {0.875f, 0.5f}, corners[1] = {0.125f, 0.0f}, corners[2] = {0.125f, 1.0f};
        break;
    case 2: // down
        corners[0] = {0.5f, 0.875f}, corners[1] = {0.0f, 0.125f}, corners[2] = {1.0f, 0.125f};
        break;
    case 3: // left
        corners[0] = {0.125f, 0.5f}, corners[1] = {0.875f, 0.0f}, corners[2] = {0.875f, 1.0f};
        break;
    default:
        return;
    }

    // Centres the arrow's square in the button.
    const juce::Point<float> origin(((float)width - s) / 2.0f, ((float)height - s) / 2.0f);
    juce::Path triangle;
    triangle.addTriangle(origin + corners[0] * s, origin + corners[1] * s, origin + corners[2] * s);

    g.setColour(scrollbarColour(bar, juce::ScrollBar::thumbColourId, alpha));
    g.fillPath(triangle);
}

void CustomLookAndFeel2::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width,
                                       int height, bool isScrollbarVertical, int thumbStartPosition,
                                       int thumbSize, bool, bool)
{
    const float alpha = scrollbarAlpha(bar);

    g.setColour(scrollbarColour(bar, juce::ScrollBar::backgroundColourId, alpha));
    g.fillRect(x, y, width, height);
    g.setColour(scrollbarColour(bar, juce::ScrollBar::trackColourId, alpha));
    g.fillRoundedRectangle((float)(x + 1), (float)(y + 1), (float)(width - 2), (float)(height - 2), 2.0f);

    juce::Rectangle<int> thumb;
    if (isScrollbarVertical)
    {
        // Thumb thickness is the width less 11, or half of the width less 2 when that is larger:
        // width 15 gives 6, width 21 gives 10. It is centred across the track and inset 1 pixel at
        // each end along it.
        const int q = juce::jmax(width - 11, (width - 2) / 2);
        thumb = {x + (width - q) / 2, thumbStartPosition + 1, q, thumbSize - 2};
    }
    else
    {
        // The same rule across a horizontal bar, using the height.
        const int q = juce::jmax(height - 11, (height - 2) / 2);
        thumb = {thumbStartPosition + 1, y + (height - q) / 2, thumbSize - 2, q};
    }

    g.setColour(scrollbarColour(bar, juce::ScrollBar::thumbColourId, alpha));
    g.fillRoundedRectangle(thumb.toFloat(), 2.0f);
}

void CustomLookAndFeel2::drawTreeviewPlusMinusBox(juce::Graphics& g, const juce::Rectangle<float>& area,
                                                  Colour, bool isOpen, bool)
{
    // A triangle pointing right for a closed item, down for an open one.
    const float radius = juce::jmin(area.getWidth(), area.getHeight()) * 0.25f;
    // The radius is a quarter of the shorter side; the colour passed in is ignored, and every
    // triangle is grey 0.55.
    juce::Path triangle;
    // The first vertex lies at the given angle, clockwise from 12 o'clock: halfPi puts a point to
    // the right, pi puts one downwards.
    triangle.addPolygon(area.getCentre(), 3, radius,
                        isOpen ? juce::MathConstants<float>::pi : juce::MathConstants<float>::halfPi);

    g.setColour(grey(0.55f));
    g.fillPath(triangle);
}

void CustomLookAndFeel2::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    // Grey 0.95 fading to 0.9 over the top 52 pixels.
    g.setGradientFill(verticalGradient(grey(0.95f), 0.0f, grey(0.9f), 52.0f));
    g.fillRect(0, 0, width, height);
}

juce::Font CustomLookAndFeel2::getPopupMenuFont()
{
    return popupMenuFontSet ? popupMenuFont : LookAndFeel_V2::getPopupMenuFont();
}

void CustomLookAndFeel2::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int,
                                                   int& idealWidth, int& idealHeight)
{
    const auto font = getPopupMenuFont();
    // Items are 1.6 times the font height, separators half that: a 15-pixel font gives 24 and 12.
    const int h = (int)(font.getHeight() * 1.6f);

    idealHeight = isSeparator ? h / 2 : h;
    // Room for a shortcut is kept on every item, so that the menu's width
    // does not depend on which items have one.
    idealWidth = h / 2 + font.getStringWidth(" Ctrl-C") + font.getStringWidth(text) + 2 * (3 * h / 5);
}

juce::Button* CustomLookAndFeel2::createFilenameComponentBrowseButton(const juce::String& text)
{
    // A new plain text button with no tooltip, returned to the caller.
    return new juce::TextButton(text, {});
}

void CustomLookAndFeel2::drawCornerResizer(juce::Graphics& g, int w, int h, bool, bool)
{
    const auto shadow = Colours::black.withAlpha(0.2f);
    const auto light = Colours::white.withAlpha(0.16f);

    // Diagonal grip lines every 4 pixels from the bottom-right corner, each a shadow line with a
    // light one a pixel further in; at i = 0 the shadow line is a single point.
    for (int i = 0; i < juce::jmin(w, h); i += 4)
    {
        g.setColour(shadow);
        g.drawLine((float)(w - i), (float)h, (float)w, (float)(h - i), 1.0f);
        g.setColour(light);
        g.drawLine((float)(w - i - 1), (float)h, (float)w, (float)(h - i - 1), 1.0f);
    }
}

void CustomLookAndFeel2::fillResizableWindowBackground(juce::Graphics& g, int w, int h,
                                                       const juce::BorderSize<int>&, juce::ResizableWindow&)
{
    // Grey 0.85 fading to 0.7 over the top 52 pixels.
    g.setGradientFill(verticalGradient(grey(0.85f), 0.0f, grey(0.7f), 52.0f));
    g.fillRect(0, 0, w, h);

    // Dark rules under the 26-pixel title bar and over the main window's
    // 55-pixel control bar, and a light edge along the top.
    g.setColour(Colours::black);
    g.fillRect(0, 25, w, 1);
    // Measured from the bottom, so this rule follows the window's height.
    g.fillRect(0, h - 55, w, 1);
    g.setColour(Colours::white.withAlpha(0.2f));
    g.fillRect(0, 0, w, 1);
}

// Draws nothing, so only the background fill shows at the border.
void CustomLookAndFeel2::drawResizableWindowBorder(juce::Graphics&, int, int, const juce::BorderSize<int>&,
                                                   juce::ResizableWindow&)
{
}

void CustomLookAndFeel2::drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w,
                                                    int h, int titleSpaceX, int titleSpaceW,
                                                    const juce::Image* icon, bool drawTitleTextOnLeft)
{
    // No background of its own: the window's gradient shows through.
    auto font = documentWindowTitleFont;
    // Height 0.65 of the title bar: 26 pixels give 16.9.
    font.setHeight((float)h * 0.65f);
    g.setFont(font);

    int textW = font.getStringWidth(window.getName());
    // Room is kept for the icon, which itself is not drawn.
    if (icon != nullptr && icon->getHeight() > 0)
        textW += (int)font.getHeight() * icon->getWidth() / icon->getHeight() + 4;

    // Centred over the whole bar unless placed on the left, then pulled back so the text ends
    // inside the title space. With w = 400, space from 60 and 280 wide, and textW 100, textX =
    // max(60, 150) = 150, and 250 stays within 340.
    textW = juce::jmin(textW, titleSpaceW);
    int textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax(titleSpaceX, (w - textW) / 2);
    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    // A text colour set on the window or on this look wins; otherwise one contrasts with the
    // window background, more strongly while the window is active.
    if (window.isColourSpecified(juce::DocumentWindow::textColourId) ||
        isColourSpecified(juce::DocumentWindow::textColourId))
        g.setColour(findColour(juce::DocumentWindow::textColourId));
    else
        g.setColour(window.getBackgroundColour().contrasting(window.isActiveWindow() ? 0.7f : 0.4f));

    // Clipped to textW, with an ellipsis when the name is longer.
    g.drawText(window.getName(), textX, 0, textW, h, juce::Justification::centredLeft, true);
}

juce::Button* CustomLookAndFeel2::createDocumentWindowButton(int buttonType)
{
    const char* name = nullptr;
    // Only the minimise, maximise and close types get a button; any other type returns null.
    switch (buttonType)
    {
    case juce::DocumentWindow::minimiseButton:
        name = "minimise";
        break;
    case juce::DocumentWindow::maximiseButton:
        name = "maximise";
        break;
    case juce::DocumentWindow::closeButton:
        name = "close";
        break;
    default:
        return nullptr;
    }

    const juce::String imageName = juce::String("mac-") + name;
    const auto* repository = SharedRes::getInstance();
    // Without a repository both pictures are empty images.
    const auto normal = repository != nullptr ? repository->getImage(imageName + "-normal") : juce::Image();
    const auto over = repository != nullptr ? repository->getImage(imageName + "-over") : juce::Image();

    // Without a pressed picture the toolkit shows the mouse-over one.
    auto* button = new juce::ImageButton(name);
    // The pictures are not sized now but rescale with the button, keeping their proportions.
    button->setImages(false, true, true, normal, 1.0f, Colours::transparentBlack, over, 1.0f,
                      Colours::transparentBlack, juce::Image(), 1.0f, Colours::transparentBlack);
    return button;
}

void CustomLookAndFeel2::positionDocumentWindowButtons(juce::DocumentWindow&, int titleBarX, int titleBarY,
                                                       int titleBarW, int, juce::Button* minimiseButton,
                                                       juce::Button* maximiseButton,
                                                       juce::Button* closeButton,
                                                       bool positionTitleBarButtonsOnLeft)
{
    const int step = positionTitleBarButtonsOnLeft ? 21 : -21;
    // Steps of 21 pixels, starting 8 in from the left or 22 in from the right: titleBarX 0 and
    // width 400 put close at 378, maximise at 357 and minimise at 336.
    int x = positionTitleBarButtonsOnLeft ? titleBarX + 8 : titleBarX + titleBarW - 22;

    // Close comes first from the bar's end; a missing button takes no room.
    juce::Button* const inOrder[] = {closeButton,
                                     positionTitleBarButtonsOnLeft ? minimiseButton : maximiseButton,
                                     positionTitleBarButtonsOnLeft ? maximiseButton : minimiseButton};
    for (auto* button : inOrder)
    {
        if (button == nullptr)
            continue;
        // Every button is 14 by 16, 5 pixels below the bar's top.
        button->setBounds(x, titleBarY + 5, 14, 16);
        x += step;
    }
}

// Empty, so no header background is drawn under the columns.
void CustomLookAndFeel2::drawTableHeaderBackground(juce::Graphics&, juce::TableHeaderComponent&) {}

void CustomLookAndFeel2::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent&,
                                               const juce::String& columnName, int, int width, int height,
                                               bool, bool, int)
{
    // Without a set font, the header keeps whatever font the graphics context already has.
    if (tableHeaderFontSet)
        g.setFont(tableHeaderFont);

    g.setColour(s_displayBlue.withAlpha(0.3f));
    // One pixel narrower and shorter than the column, which leaves a gap between neighbouring
    // cells; the sort-direction argument is not used.
    g.fillRoundedRectangle(0.0f, 0.0f, (float)(width - 1), (float)(height - 1), 2.0f);
    g.setColour(s_displayBlue);
    g.drawText(columnName, 0, 0, width, height, juce::Justification::centred, true);
}
