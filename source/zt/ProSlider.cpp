/*
 * Extends the toolkit slider through its mouse, hit-test, drag start and stop, and snapping hooks.
 * Each extra acts only once its protected field is set; otherwise the call falls through to the
 * base slider. mouseDrag decides on each event between starting a drag-and-drop, suspending
 * snapping and scaling sensitivity. snapValue then reads the snappingSuspended flag that mouseDrag
 * left.
 */
#include "zt/ProSlider.h"

#include "zt/MouseHelpers.h"

namespace zt
{

ProSlider::ProSlider(const juce::String& name)
    : juce::Slider(name), normalDragSensitivity(getMouseDragSensitivity())
{
    // If velocity mode is switched on, it uses unit sensitivity, a one-pixel threshold and no
    // offset, and no key can toggle it.
    setVelocityModeParameters(1.0, 1, 0.0, false);
}

ProSlider::~ProSlider() = default;

void ProSlider::mouseDrag(const juce::MouseEvent& event)
{
    // A secondary-button drag becomes a drag-and-drop only inside a drag container. The return
    // skips the base handler, so the value stays put. Without a container, the drag moves the
    // value as usual.
    if (dragAndDropEnabled && isSecondaryMouseDown(event))
    {
        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this))
        {
            container->startDragging(juce::var(dragDescription), this, juce::ScaledImage(dragImage), false,
                                     nullptr);
            return;
        }
    }

    const auto modifierFlags = event.mods.getRawFlags();
    // Recomputed on every drag event, so releasing the modifier mid-drag resumes snapping.
    snappingSuspended = (modifierFlags & snapSuspendModifiers) != 0;

    // A larger sensitivity spreads the range over more pixels, so for example 250 becomes 2500
    // while a fine modifier is held.
    const auto wantedSensitivity =
        (modifierFlags & fineDragModifiers) != 0 ? normalDragSensitivity * 10 : normalDragSensitivity;

    if (getMouseDragSensitivity() != wantedSensitivity)
        setMouseDragSensitivity(wantedSensitivity);

    juce::Slider::mouseDrag(event);
}

void ProSlider::mouseUp(const juce::MouseEvent& event)
{
    const auto modifierFlags = event.mods.getRawFlags();

    // A reset needs a click without a drag, the left button and one of the reset modifiers. With
    // resetModifiers at 0 the mask never matches.
    if (defaultValueSet && event.mouseWasClicked() && event.mods.isLeftButtonDown() &&
        (modifierFlags & resetModifiers) != 0)
        setValue(defaultValue, juce::sendNotificationAsync);

    juce::Slider::mouseUp(event);
}

void ProSlider::mouseDoubleClick(const juce::MouseEvent& event)
{
    // A double-click reset needs the left button without ctrl.
    if (resetOnDoubleClick && defaultValueSet && isPrimaryMouseDown(event))
        setValue(defaultValue, juce::sendNotificationAsync);

    juce::Slider::mouseDoubleClick(event);
}

bool ProSlider::hitTest(int x, int y)
{
    // A squared radius of 0 turns the circle off. For example, with centre (10,10) and squared
    // radius 25, point (13,14) gives 9+16=25 and hits, while (14,14) gives 32 and misses.
    if (hitCircleRadiusSquared > 0.0f)
    {
        const auto dx = (float)x - hitCircleCentreX;
        const auto dy = (float)y - hitCircleCentreY;
        return dx * dx + dy * dy <= hitCircleRadiusSquared;
    }

    return juce::Slider::hitTest(x, y);
}

void ProSlider::startedDragging()
{
    setUnboundedMouseOfDraggingSource(true);
}

void ProSlider::stoppedDragging()
{
    setUnboundedMouseOfDraggingSource(false);
}

void ProSlider::setUnboundedMouseOfDraggingSource(bool unbounded)
{
    if (!unboundedMouseWhileDragging)
        return;

    // Only dragging source 0 is changed; false hides the cursor at once rather than keeping it
    // visible until it leaves the screen.
    if (auto* source = juce::Desktop::getInstance().getDraggingMouseSource(0))
        source->enableUnboundedMouseMovement(unbounded, false);
}

double ProSlider::snapValue(double attemptedValue, juce::Slider::DragMode dragMode)
{
    if (snapRanges.isEmpty())
        return attemptedValue;

    // A value set outside a drag still snaps, whatever snappingSuspended was left at by the last
    // drag.
    if (dragMode != juce::Slider::notDragging && snappingSuspended)
        return attemptedValue;

    // Ranges are matched at float precision, so a value a rounding step away
    // from a bound counts as on it.
    const auto value = (double)(float)attemptedValue;

    // The first matching range wins. For example, with target 0.5 and an inclusive end at 0.55
    // over (0.45, 0.55], 0.55 snaps to 0.5 and 0.45 does not.
    for (const auto& range : snapRanges)
    {
        const auto inside = range.start < value && range.end > value;

        if (inside || (range.startInclusive && range.start == value) ||
            (range.endInclusive && range.end == value))
            return range.targetValue;
    }

    return attemptedValue;
}

} // namespace zt
