// X events that Xlib has already read off the connection reach the window.
#include <gtest/gtest.h>

// After the test framework: Xlib's macros (None among them) would break its header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/XEventQueueWatcher.h"
#include "support/MessageLoop.h"

namespace
{
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// A click (press and release of the left button) at a point of a window, as
// another program on the display would send it.
void sendClick(::Display* display, ::Window window, int x, int y)
{
    for (const int type : {ButtonPress, ButtonRelease})
    {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow(display);
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.button = Button1;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        event.xbutton.time = CurrentTime;
        XSendEvent(display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }

    XSync(display, False);
}

void pumpFor(int milliseconds)
{
    MessageLoop::runFor(milliseconds);
}
} // namespace

TEST(XEventQueueWatcherTest, ClickThatXlibHasAlreadyReadStillReachesTheButton)
{
    XSetErrorHandler(ignoreXError);

    int clicks = 0;
    juce::TextButton button("Press");
    button.onClick = [&clicks] { ++clicks; };
    button.setBounds(100, 100, 200, 60);
    button.addToDesktop(0);
    button.setVisible(true);
    ASSERT_TRUE(MessageLoop::runUntil([&button] { return button.isShowing(); }, 10000));
    pumpFor(300); // the window is mapped and drawn: nothing more comes from the server

    auto* toolkitDisplay = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE(toolkitDisplay, nullptr);
    auto* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);

    // The click must be left waiting in Xlib's queue. Anything else that comes
    // on the toolkit's connection meanwhile (a window of an earlier test in
    // this process going, on a busy machine) makes the toolkit take the click
    // by itself; then the click is sent again.
    bool waiting = false;

    for (int attempt = 0; attempt < 5 && !waiting; ++attempt)
    {
        clicks = 0;
        sendClick(other, (::Window)(juce::pointer_sized_uint)button.getPeer()->getNativeHandle(), 100, 30);

        // A round trip on the toolkit's connection, as drawing or asking where
        // the pointer is makes: the click is read into Xlib's queue, and the
        // connection has nothing more to read.
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            XSync(toolkitDisplay, False);
            ASSERT_GT(XEventsQueued(toolkitDisplay, QueuedAlready), 0)
                << "the click did not reach the toolkit";
        }

        pumpFor(500);
        waiting = clicks == 0;
    }

    if (!waiting)
    {
        XCloseDisplay(other);
        button.removeFromDesktop();
        GTEST_SKIP() << "the toolkit took the waiting click by itself five times: this run shows nothing";
    }

    {
        const XEventQueueWatcher watcher;
        EXPECT_TRUE(MessageLoop::runUntil([&clicks] { return clicks == 1; }, 5000))
            << "the click waits in Xlib's queue";
    }

    XCloseDisplay(other);
    button.removeFromDesktop();
}
