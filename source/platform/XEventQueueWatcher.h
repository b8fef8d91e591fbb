#pragma once

#include <juce_events/juce_events.h>

// Delivers X events that wait in Xlib's own queue.
//
// The toolkit reads the X connection only when its socket becomes readable.
// Any other Xlib call that talks to the server (drawing, asking where the
// pointer is, waiting for a reply) may read events that have already arrived
// into Xlib's queue; the socket is then empty, and those events wait until
// something else arrives: a button released with a still mouse, or the last
// key typed, would do nothing until the user moves the mouse. A check on the
// message thread, a few dozen times a second, hands any such events to the
// toolkit. Only on Linux with an X display; elsewhere it does nothing.
class XEventQueueWatcher : private juce::Timer
{
public:
    XEventQueueWatcher();
    ~XEventQueueWatcher() override;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE(XEventQueueWatcher)
};
