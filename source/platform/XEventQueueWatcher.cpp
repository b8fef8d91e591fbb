// The toolkit's X headers and its X window system come with its GUI module
// header only when asked for before it is first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/XEventQueueWatcher.h"

#if JUCE_LINUX
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace
{
// Often enough that a waiting click or key is not felt.
constexpr int checkIntervalMs = 20;
} // namespace

XEventQueueWatcher::XEventQueueWatcher()
{
    startTimer(checkIntervalMs);
}

XEventQueueWatcher::~XEventQueueWatcher()
{
    stopTimer();
}

void XEventQueueWatcher::timerCallback()
{
#if JUCE_LINUX
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return;

    auto* x11 = juce::X11Symbols::getInstance();
    int queued = 0;
    int connection = -1;

    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        // Only counts what Xlib already holds: no reading, no round trip.
        queued = x11->xEventsQueued(display, QueuedAlready);
        connection = x11->xConnectionNumber(display);
    }

    // The toolkit's own handler of the connection takes every waiting event.
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(connection);
#endif
}
