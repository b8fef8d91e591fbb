/*
 * Exercises zt::ProSlider's extras: snap ranges, modifier-driven fine dragging and snap
 * suspension, reset to a default value on a modifier click or double click, and a circular hit
 * area. ConfigurableSlider exposes the protected fields. Each test sets those fields, calls the
 * mouse handlers with factory events, and then reads the outcome through snapValue,
 * getMouseDragSensitivity, getValue or hitTest. A plain slider is first checked to behave like
 * juce::Slider.
 */
#include "zt/ProSlider.h"
#include "MouseEventFactory.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using juce::ModifierKeys;

constexpr int left = ModifierKeys::leftButtonModifier;
constexpr int right = ModifierKeys::rightButtonModifier;
constexpr int ctrl = ModifierKeys::ctrlModifier;
constexpr int shift = ModifierKeys::shiftModifier;
constexpr int alt = ModifierKeys::altModifier;

// The program never switches the extras on; tests reach them through a subclass.
class ConfigurableSlider : public zt::ProSlider
{
public:
    // Every test slider runs from 0 to 1 and is 200 by 20 pixels, so the snap values and hit
    // points share one scale.
    ConfigurableSlider() : zt::ProSlider("slider")
    {
        setRange(0.0, 1.0);
        setSize(200, 20);
    }

    using zt::ProSlider::defaultValue;
    using zt::ProSlider::defaultValueSet;
    using zt::ProSlider::dragAndDropEnabled;
    using zt::ProSlider::fineDragModifiers;
    using zt::ProSlider::hitCircleCentreX;
    using zt::ProSlider::hitCircleCentreY;
    using zt::ProSlider::hitCircleRadiusSquared;
    using zt::ProSlider::resetModifiers;
    using zt::ProSlider::resetOnDoubleClick;
    using zt::ProSlider::snapRanges;
    using zt::ProSlider::snapSuspendModifiers;

    // The event sits at (5, 5) and only its modifiers matter. mouseDrag records modifier-dependent
    // state that later snapValue and sensitivity calls read.
    void drag(int modifiers) { mouseDrag(MouseEventFactory::make(*this, modifiers)); }
};

// An ancestor that is a DragAndDropContainer is what gives a secondary drag the option of starting
// drag and drop.
class DragContainer : public juce::Component, public juce::DragAndDropContainer
{
};

// (0.25, 0.5) snaps to 0.5 and [0.5, 0.75) to 0.75.
void addTwoRanges(ConfigurableSlider& slider)
{
    // As the cases bear out, the fields read: target, whether the start is included, start,
    // whether the end is included, end.
    slider.snapRanges.add({0.5, false, 0.25, false, 0.5});
    slider.snapRanges.add({0.75, true, 0.5, false, 0.75});
}

TEST(ProSlider, FreshSliderActsAsAPlainSlider)
{
    zt::ProSlider slider("positionSlider");
    slider.setRange(0.0, 1.0);
    slider.setSize(200, 20);

    EXPECT_EQ(slider.getName(), "positionSlider");
    EXPECT_EQ(slider.getVelocitySensitivity(), 1.0);
    EXPECT_EQ(slider.getVelocityThreshold(), 1);
    EXPECT_EQ(slider.getVelocityOffset(), 0.0);
    EXPECT_FALSE(slider.getVelocityModeIsSwappable());

    // With no ranges, every value comes back unchanged in both modes, including 2.0, which lies
    // outside the slider's range.
    for (const auto value : {0.0, 0.25, 0.375, 0.5, 1.0 / 3.0, 2.0})
        for (const auto mode : {juce::Slider::notDragging, juce::Slider::absoluteDrag})
            EXPECT_EQ(slider.snapValue(value, mode), value);

    // The toolkit's hit test: the whole bounds, unless clicks are ignored.
    EXPECT_TRUE(slider.hitTest(0, 0));
    EXPECT_TRUE(slider.hitTest(199, 19));
    slider.setInterceptsMouseClicks(false, false);
    // With clicks ignored, hitTest is false even at the centre.
    EXPECT_FALSE(slider.hitTest(100, 10));

    // The sensitivity is captured first. On a fresh slider no modifier combination changes it, and
    // no drag starts drag and drop.
    const auto sensitivity = slider.getMouseDragSensitivity();
    DragContainer container;
    container.addAndMakeVisible(slider);

    for (const auto modifiers : {left, right, left | ctrl, left | shift, left | alt, right | shift})
    {
        slider.mouseDrag(MouseEventFactory::make(slider, modifiers));
        EXPECT_EQ(slider.getMouseDragSensitivity(), sensitivity) << "modifiers " << modifiers;
        EXPECT_FALSE(container.isDragAndDropActive());
    }
}

struct SnapCase
{
    double attempted;
    double expected;
};

TEST(ProSlider, SnapsToTheTargetOfTheFirstMatchingRange)
{
    ConfigurableSlider slider;
    addTwoRanges(slider);

    // 0.375 lies in (0.25, 0.5) and snaps to 0.5. 0.5 is the included start of the second range
    // and snaps to 0.75. 0.25 is an excluded start and stays. 0.1 and 0.9 lie outside both ranges.
    const SnapCase cases[] = {
        {0.375, 0.5},
        {0.5, 0.75},
        {0.25, 0.25},
        {0.6, 0.75},
        {0.75, 0.75},
        {0.1, 0.1},
        {0.9, 0.9},
        {0.26, 0.5},
        {0.74, 0.75},
        // Just below an inclusive start: at float precision it is the start.
        {0.5 - 1e-12, 0.75},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ(slider.snapValue(c.attempted, juce::Slider::notDragging), c.expected) << c.attempted;
        EXPECT_EQ(slider.snapValue(c.attempted, juce::Slider::absoluteDrag), c.expected) << c.attempted;
    }

    // NaN matches no range and comes back as NaN.
    EXPECT_TRUE(std::isnan(slider.snapValue(std::nan(""), juce::Slider::notDragging)));

    // A later range that also covers a value loses to the earlier one.
    slider.snapRanges.add({9.0, true, 0.0, true, 1.0});
    // The third range covers [0, 1] inclusive, so only values that the first two miss, such as 0.1
    // and 1.0, snap to 9.0.
    EXPECT_EQ(slider.snapValue(0.375, juce::Slider::notDragging), 0.5);
    EXPECT_EQ(slider.snapValue(0.6, juce::Slider::notDragging), 0.75);
    EXPECT_EQ(slider.snapValue(0.1, juce::Slider::notDragging), 9.0);
    EXPECT_EQ(slider.snapValue(1.0, juce::Slider::notDragging), 9.0);
}

TEST(ProSlider, ExclusiveBoundsAreComparedAtFloatPrecision)
{
    ConfigurableSlider slider;
    // A single open range (0.25, 0.5) whose target is 1.0.
    slider.snapRanges.add({1.0, false, 0.25, false, 0.5});

    // 0.5 - 1e-12 rounds to 0.5 as a float, so it is not below the end, and it is returned
    // unsnapped at double precision. 0.5 - 1e-6 stays below 0.5 as a float and snaps to 1.0.
    const SnapCase cases[] = {
        // Not below the end once rounded to float: no snap, full precision kept.
        {0.5 - 1e-12, 0.5 - 1e-12},
        {0.25 + 1e-12, 0.25 + 1e-12},
        {0.5 - 1e-6, 1.0},
        {0.25 + 1e-6, 1.0},
    };

    for (const auto& c : cases)
        EXPECT_EQ(slider.snapValue(c.attempted, juce::Slider::notDragging), c.expected) << c.attempted;
}

TEST(ProSlider, SnapSuspendModifiersTurnSnappingOffWhileDragging)
{
    ConfigurableSlider slider;
    addTwoRanges(slider);
    // Holding shift while dragging suspends snapping in the drag modes, while notDragging still
    // snaps.
    slider.snapSuspendModifiers = shift | alt;

    slider.drag(left | shift);
    EXPECT_EQ(slider.snapValue(0.375, juce::Slider::absoluteDrag), 0.375);
    EXPECT_EQ(slider.snapValue(0.375, juce::Slider::velocityDrag), 0.375);
    EXPECT_EQ(slider.snapValue(0.375, juce::Slider::notDragging), 0.5);

    // The suspension follows the latest drag: a drag without the modifier brings snapping back.
    slider.drag(left);
    EXPECT_EQ(slider.snapValue(0.375, juce::Slider::absoluteDrag), 0.5);
}

TEST(ProSlider, FineDragModifiersMakeDraggingTenTimesFiner)
{
    ConfigurableSlider slider;
    const auto normal = slider.getMouseDragSensitivity();
    // A drag holding shift or right makes sensitivity ten times the normal value. A second such
    // drag leaves it at normal times 10, not 100.
    slider.fineDragModifiers = shift | right;

    slider.drag(left | shift);
    EXPECT_EQ(slider.getMouseDragSensitivity(), normal * 10);
    slider.drag(left | shift);
    EXPECT_EQ(slider.getMouseDragSensitivity(), normal * 10);
    slider.drag(left);
    EXPECT_EQ(slider.getMouseDragSensitivity(), normal);

    // A secondary drag inside a drag-and-drop container belongs to drag and
    // drop, when enabled, and leaves the slider's own drag settings alone.
    DragContainer container;
    container.addAndMakeVisible(slider);
    // Without dragAndDropEnabled, a right drag in a container still counts as a fine drag.
    slider.drag(right);
    EXPECT_EQ(slider.getMouseDragSensitivity(), normal * 10);
    slider.drag(left);

    slider.dragAndDropEnabled = true;
    slider.drag(right);
    // The preceding left drag set the sensitivity back to normal, and the right drag, taken by
    // drag and drop, leaves it there.
    EXPECT_EQ(slider.getMouseDragSensitivity(), normal);

    container.removeChildComponent(&slider);
    // Outside a container the right drag is a fine drag again, even with drag and drop enabled.
    slider.drag(right);
    EXPECT_EQ(slider.getMouseDragSensitivity(), normal * 10);
}

struct ResetCase
{
    const char* what;
    bool defaultSet;
    int modifiers;
    bool dragged;
    bool reset;
};

TEST(ProSlider, ModifierClickResetsToTheDefaultValue)
{
    // A reset happens only on an undragged mouse-up with the primary button and a reset modifier,
    // and only when a default value is set.
    const ResetCase cases[] = {
        {"alt-click", true, left | alt, false, true},
        {"ctrl-click", true, left | ctrl, false, true},
        {"plain click", true, left, false, false},
        {"alt-drag", true, left | alt, true, false},
        {"alt with right button", true, right | alt, false, false},
        {"no default value", false, left | alt, false, false},
    };

    for (const auto& c : cases)
    {
        ConfigurableSlider slider;
        slider.defaultValue = 0.2;
        slider.defaultValueSet = c.defaultSet;
        slider.resetModifiers = alt | ctrl;
        // The slider starts at 0.8 without notifying anyone, so a reset to 0.2 shows in getValue.
        slider.setValue(0.8, juce::dontSendNotification);

        // One click, with wasDragged taken from the case.
        slider.mouseUp(MouseEventFactory::make(slider, c.modifiers, {5, 5}, {5, 5}, 1, c.dragged));
        EXPECT_EQ(slider.getValue(), c.reset ? 0.2 : 0.8) << c.what;
    }
}

TEST(ProSlider, DoubleClickResetsOnlyWhenAskedAndWithThePrimaryButton)
{
    struct Case
    {
        bool resetOnDoubleClick;
        int modifiers;
        bool reset;
    };
    // A double click resets only with resetOnDoubleClick set and a primary press. Left with ctrl
    // counts as secondary and does not reset.
    const Case cases[] = {
        {true, left, true}, {true, left | ctrl, false}, {true, right, false}, {false, left, false}};

    for (const auto& c : cases)
    {
        ConfigurableSlider slider;
        slider.defaultValue = 0.2;
        slider.defaultValueSet = true;
        slider.resetOnDoubleClick = c.resetOnDoubleClick;
        slider.setValue(0.8, juce::dontSendNotification);

        slider.mouseDoubleClick(MouseEventFactory::make(slider, c.modifiers, {5, 5}, {5, 5}, 2));
        EXPECT_EQ(slider.getValue(), c.reset ? 0.2 : 0.8) << c.modifiers;
    }
}

TEST(ProSlider, HitCircleReplacesTheBounds)
{
    ConfigurableSlider slider;
    // A squared radius of 100 is a radius of 10 about (50, 10). (60, 10) gives 100 and (56, 18)
    // gives 36 + 64 = 100, both inside. (61, 10) gives 121 and (57, 18) gives 113, both outside.
    // (0, 0) is within the bounds but outside the circle.
    slider.hitCircleRadiusSquared = 100.0f;
    slider.hitCircleCentreX = 50.0f;
    slider.hitCircleCentreY = 10.0f;

    EXPECT_TRUE(slider.hitTest(50, 10));
    EXPECT_TRUE(slider.hitTest(60, 10));
    EXPECT_TRUE(slider.hitTest(56, 18));
    EXPECT_FALSE(slider.hitTest(61, 10));
    EXPECT_FALSE(slider.hitTest(57, 18));
    EXPECT_FALSE(slider.hitTest(0, 0));
}
} // namespace
