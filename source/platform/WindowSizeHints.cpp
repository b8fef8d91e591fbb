// The toolkit's X window system and its table of X functions, with Xlib's
// declarations, come with its GUI module header only when asked for before
// it is first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/WindowSizeHints.h"

#if JUCE_LINUX
namespace
{
// The toolkit's own writer of the hints, to which the one below hands them on.
juce::X11Symbols::XSetWMNormalHints toolkitWrite = nullptr;

juce::ComponentPeer* findPeer(::Window window)
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer(i))
            if ((::Window)(juce::pointer_sized_uint)peer->getNativeHandle() == window)
                return peer;

    return nullptr;
}

// The limits as the toolkit computes them when it announces them itself (in
// the display's pixels, less the frame around the window), so that the
// hints say the same whoever wrote them last.
void addLimits(juce::ComponentPeer& peer, XSizeHints& hints)
{
    constexpr int resizableFrame =
        juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable;
    // A new peer learns of its window's constrainer only after it has placed the window.
    auto* window = dynamic_cast<juce::ResizableWindow*>(&peer.getComponent());
    const auto* limits = peer.getConstrainer();
    if (limits == nullptr && window != nullptr)
        limits = window->getConstrainer();

    if (limits == nullptr || (peer.getStyleFlags() & resizableFrame) != resizableFrame || peer.isKioskMode())
        return;

    const auto scale = peer.getPlatformScaleFactor();
    const auto frameSize = peer.getFrameSizeIfPresent();
    const auto frame = frameSize ? *frameSize : juce::BorderSize<int>();
    const auto pixels = [scale](int size, int less) { return juce::jmax(1, (int)(scale * size) - less); };

    hints.flags |= PMinSize | PMaxSize;
    hints.min_width = pixels(limits->getMinimumWidth(), frame.getLeftAndRight());
    hints.min_height = pixels(limits->getMinimumHeight(), frame.getTopAndBottom());
    hints.max_width = pixels(limits->getMaximumWidth(), frame.getLeftAndRight());
    hints.max_height = pixels(limits->getMaximumHeight(), frame.getTopAndBottom());
}

void writeWithLimits(::Display* display, ::Window window, XSizeHints* hints)
{
    if (hints != nullptr && (hints->flags & (PMinSize | PMaxSize)) == 0)
        if (auto* peer = findPeer(window))
            addLimits(*peer, *hints);

    toolkitWrite(display, window, hints);
}
} // namespace
#endif

void WindowSizeHints::keepLimitsAnnounced()
{
#if JUCE_LINUX
    // The toolkit fills its table of X functions when it opens the display:
    // a writer put in before would be overwritten.
    if (juce::XWindowSystem::getInstance()->getDisplay() == nullptr)
        return;

    auto* x11 = juce::X11Symbols::getInstance();

    if (x11->xSetWMNormalHints == &writeWithLimits)
        return;

    toolkitWrite = x11->xSetWMNormalHints;
    x11->xSetWMNormalHints = &writeWithLimits;
#endif
}
