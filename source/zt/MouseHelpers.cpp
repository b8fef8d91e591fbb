/*
 * Sorts mouse events by their button and ctrl state. The click test also checks the target
 * component, and that both the press position and the current position lie inside it.
 */
#include "zt/MouseHelpers.h"

namespace zt
{

bool isPrimaryMouseDown(const juce::MouseEvent& event)
{
    return event.mods.isLeftButtonDown() && !event.mods.isCtrlDown();
}

bool isSecondaryMouseDown(const juce::MouseEvent& event)
{
    return event.mods.isRightButtonDown() || (event.mods.isLeftButtonDown() && event.mods.isCtrlDown());
}

bool isPrimaryClick(const juce::MouseEvent& event, const juce::Component* component)
{
    const auto buttonAndCtrl = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier;

    // Masking to the left button and ctrl together passes only when left is down and ctrl is up. A
    // right button held as well is outside the mask and does not matter.
    if ((event.mods.getRawFlags() & buttonAndCtrl) != juce::ModifierKeys::leftButtonModifier)
        return false;

    if (component == nullptr || event.eventComponent != component)
        return false;

    const auto bounds = component->getLocalBounds();
    // Both positions are in the event component's coordinates, which here is the component itself.
    return bounds.contains(event.getMouseDownPosition()) && bounds.contains(event.getPosition());
}

} // namespace zt
