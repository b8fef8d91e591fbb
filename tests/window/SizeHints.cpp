// The toolkit's X display and event loop, with Xlib's declarations: asked
// for before the GUI module's header is first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "window/SizeHints.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace
{
::Display* toolkitDisplay()
{
    // Uses the existing instance without creating one, so the result is null when the toolkit has
    // no X connection.
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
} // namespace

SizeHints SizeHints::of(juce::Component& window)
{
    SizeHints result;
    auto* peer = window.getPeer();
    auto* display = toolkitDisplay();

    // An empty result here has every has-flag false.
    if (peer == nullptr || display == nullptr)
        return result;

    // Zero-initialised, so any field the call leaves unset reads as zero.
    XSizeHints hints{};
    long supplied = 0;
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    // The call returns 0 when the window has no hints property, which also gives the empty result.
    if (XGetWMNormalHints(display, (::Window)(juce::pointer_sized_uint)peer->getNativeHandle(), &hints,
                          &supplied) == 0)
        return result;

    // Both bits are needed: a window with USPosition but no USSize reports no placement.
    result.hasPlacement = (hints.flags & (USPosition | USSize)) == (USPosition | USSize);
    // The values are copied even when their flag is clear; only the has-fields say whether they
    // count.
    result.placement = {hints.x, hints.y, hints.width, hints.height};
    result.hasMinimum = (hints.flags & PMinSize) != 0;
    result.minimum = {hints.min_width, hints.min_height};
    result.hasMaximum = (hints.flags & PMaxSize) != 0;
    result.maximum = {hints.max_width, hints.max_height};
    return result;
}

void SizeHints::handleEventsSentSoFar()
{
    auto* display = toolkitDisplay();

    if (display == nullptr)
        return;

    int connection = -1;
    {
        // The round trip brings every event sent before its answer into Xlib's queue.
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync(display, False);
        connection = XConnectionNumber(display);
    }

    // Runs the toolkit's handler for its X connection once, taking the events XSync queued without
    // waiting for new ones.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(connection);
}

juce::String SizeHints::describe() const
{
    juce::StringArray parts;

    if (hasPlacement)
        parts.add("placement " + placement.toString());
    if (hasMinimum)
        parts.add("minimum " + juce::String(minimum.x) + " x " + juce::String(minimum.y));
    if (hasMaximum)
        parts.add("maximum " + juce::String(maximum.x) + " x " + juce::String(maximum.y));

    // A window with only a minimum of 300 by 200 gives "minimum 300 x 200".
    return parts.isEmpty() ? juce::String("no placement, no limits") : parts.joinIntoString(", ");
}
