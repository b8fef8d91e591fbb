/*
 * Checks the zt mouse helpers against tables of modifier masks and press and release points. Each
 * case becomes a synthetic event from MouseEventFactory on a 100 by 50 component, and its expected
 * result is compared with the helper's answer. A last test checks isInvalidImage on an empty, a
 * failed and a real image.
 */
#include "zt/MouseHelpers.h"
#include "MouseEventFactory.h"
#include "zt/ImageHelpers.h"

#include <gtest/gtest.h>

namespace
{
using juce::ModifierKeys;

// Single-bit flags, combined with | into each case's modifier mask.
constexpr int left = ModifierKeys::leftButtonModifier;
constexpr int right = ModifierKeys::rightButtonModifier;
constexpr int middle = ModifierKeys::middleButtonModifier;
constexpr int ctrl = ModifierKeys::ctrlModifier;
constexpr int shift = ModifierKeys::shiftModifier;
constexpr int alt = ModifierKeys::altModifier;

struct PressCase
{
    int modifiers;
    bool primary;
    bool secondary;
};

TEST(MouseHelpers, PrimaryIsLeftWithoutCtrlAndCtrlClickIsSecondary)
{
    // A left press with ctrl counts as secondary, not primary. Left and right together count as
    // both. Middle alone or ctrl alone counts as neither.
    const PressCase cases[] = {
        {left, true, false},         {left | ctrl, false, true},  {right, false, true},
        {right | ctrl, false, true}, {left | shift, true, false}, {left | alt, true, false},
        {left | right, true, true},  {middle, false, false},      {ctrl, false, false},
        {0, false, false},
    };

    juce::Component component;
    // At 100 by 50 the pixels run from 0 to 99 across and 0 to 49 down, which the edge cases below
    // rely on.
    component.setSize(100, 50);

    for (const auto& c : cases)
    {
        const auto event = MouseEventFactory::make(component, c.modifiers);
        EXPECT_EQ(zt::isPrimaryMouseDown(event), c.primary) << "modifiers " << c.modifiers;
        EXPECT_EQ(zt::isSecondaryMouseDown(event), c.secondary) << "modifiers " << c.modifiers;
    }
}

struct ClickCase
{
    const char* what;
    int modifiers;
    juce::Point<float> down;
    juce::Point<float> position;
    bool click;
};

TEST(MouseHelpers, PrimaryClickIsPressedAndReleasedInsideTheComponent)
{
    // Both the press point and the release point must lie inside the bounds. (100, 10) and (10,
    // 50) are each one past the last pixel, so they fail. Ctrl-click fails because it counts as
    // secondary.
    const ClickCase cases[] = {
        {"inside", left, {10, 10}, {20, 20}, true},
        {"top left corner", left, {0, 0}, {0, 0}, true},
        {"last pixel", left, {99, 49}, {99, 49}, true},
        {"with shift", left | shift, {10, 10}, {10, 10}, true},
        {"with right button too", left | right, {10, 10}, {10, 10}, true},
        {"released outside", left, {10, 10}, {150, 10}, false},
        {"pressed outside", left, {-1, 10}, {10, 10}, false},
        {"released on the right edge", left, {10, 10}, {100, 10}, false},
        {"released on the bottom edge", left, {10, 10}, {10, 50}, false},
        {"ctrl-click", left | ctrl, {10, 10}, {10, 10}, false},
        {"right button", right, {10, 10}, {10, 10}, false},
        {"no button", 0, {10, 10}, {10, 10}, false},
    };

    juce::Component component;
    component.setSize(100, 50);

    for (const auto& c : cases)
    {
        const auto event = MouseEventFactory::make(component, c.modifiers, c.position, c.down);
        EXPECT_EQ(zt::isPrimaryClick(event, &component), c.click) << c.what;
    }
}

TEST(MouseHelpers, PrimaryClickBelongsToTheComponentItself)
{
    // The child lies inside component, yet an event whose component is the child is not a primary
    // click of component.
    juce::Component component, other, child;
    component.setSize(100, 50);
    other.setSize(100, 50);
    child.setSize(100, 50);
    component.addAndMakeVisible(child);

    EXPECT_FALSE(zt::isPrimaryClick(MouseEventFactory::make(other, left), &component));
    EXPECT_FALSE(zt::isPrimaryClick(MouseEventFactory::make(child, left), &component));
    // With a null component no event counts as a click.
    EXPECT_FALSE(zt::isPrimaryClick(MouseEventFactory::make(component, left), nullptr));
    EXPECT_TRUE(zt::isPrimaryClick(MouseEventFactory::make(component, left), &component));
}

TEST(ImageHelpers, OnlyAnImageWithoutPixelDataIsInvalid)
{
    EXPECT_TRUE(zt::isInvalidImage(juce::Image()));
    // Twelve bytes of text that no image format can read give an image without pixel data.
    EXPECT_TRUE(zt::isInvalidImage(juce::ImageFileFormat::loadFrom("not an image", 12)));
    // A cleared 1 by 1 image counts as valid even though its only pixel is transparent.
    EXPECT_FALSE(zt::isInvalidImage(juce::Image(juce::Image::ARGB, 1, 1, true)));
}
} // namespace
