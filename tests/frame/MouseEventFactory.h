/*
 * Builds juce::MouseEvent values for tests from the desktop's main mouse source, so a component's
 * mouse handlers can be called directly with chosen modifiers, positions and click counts. The
 * short overload puts both the press and the current position at (5, 5), so the event reads as a
 * press and release in place.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Mouse events made up for tests: no window or real mouse is needed.
namespace MouseEventFactory
{
inline juce::MouseEvent make(juce::Component& component, int modifierFlags, juce::Point<float> position,
                             juce::Point<float> mouseDownPosition, int numberOfClicks = 1,
                             bool wasDragged = false)
{
    // One timestamp serves as both the event time and the mouse-down time, so the event carries no
    // press duration.
    const auto now = juce::Time::getCurrentTime();
    // The component is both the event component and the originator, so both positions are read in
    // its own coordinates. The one int of flags becomes the ModifierKeys, giving the buttons and
    // keys together.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position,
                            juce::ModifierKeys(modifierFlags), juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, now,
                            mouseDownPosition, now, numberOfClicks, wasDragged);
}

inline juce::MouseEvent make(juce::Component& component, int modifierFlags)
{
    return make(component, modifierFlags, {5.0f, 5.0f}, {5.0f, 5.0f});
}
} // namespace MouseEventFactory
