#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zt
{

// What counts as a primary press, a secondary (context-menu) press and a
// primary click throughout the program. A ctrl-click with the left button is
// a secondary press, as on a one-button mouse.

// The left button without ctrl.
bool isPrimaryMouseDown(const juce::MouseEvent& event);

// The right button, or the left button with ctrl.
bool isSecondaryMouseDown(const juce::MouseEvent& event);

// A left-button event without ctrl on the component itself, pressed and
// still inside the component's bounds.
bool isPrimaryClick(const juce::MouseEvent& event, const juce::Component* component);

} // namespace zt
