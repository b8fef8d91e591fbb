// The block that keeps the window from taking input during the start-up
// flow, with a box of the flow (the sign-in) open above it.
// GoogleTest before Xlib's declarations, whose macros (None, Bool) its own names would take.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/MessageLoop.h"
#include "ui/WindowInputBlock.h"

#include <vector>

namespace
{
// The top-level windows as the X server stacks them, the bottom one first.
std::vector<::Window> stacking()
{
    std::vector<::Window> order;
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return order;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XSync(display, False);
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0)
    {
        order.assign(children, children + count);
        XFree(children);
    }
    return order;
}

::Window nativeWindowOf(juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr ? (::Window)(juce::pointer_sized_uint)peer->getNativeHandle() : 0;
}

// How far up the stack the window lies (-1: not there).
int heightOf(::Window window)
{
    const auto order = stacking();
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == window)
            return (int)i;
    return -1;
}
} // namespace

TEST(WindowInputBlockTest, ABoxOpenedDuringTheBlockStaysAboveTheWindow)
{
    juce::DocumentWindow window("Main", juce::Colours::grey, 0);
    window.setUsingNativeTitleBar(true);
    window.setBounds(100, 100, 700, 500);
    window.setVisible(true);
    MessageLoop::deliverPosted();
    ASSERT_TRUE(window.isShowing());

    const WindowInputBlock block(window);

    // The sign-in box of the flow, modal as while its loop runs.
    juce::AlertWindow box("Login", "Enter your credentials", juce::MessageBoxIconType::NoIcon);
    box.addButton("OK", 1);
    box.enterModalState(true);
    MessageLoop::deliverPosted();
    ASSERT_TRUE(box.isShowing());

    // What the toolkit does whenever a blocked window is clicked or gains the focus.
    juce::ModalComponentManager::getInstance()->bringModalComponentsToFront();

    const int boxHeight = heightOf(nativeWindowOf(box));
    const int windowHeight = heightOf(nativeWindowOf(window));
    EXPECT_GE(windowHeight, 0);
    EXPECT_GT(boxHeight, windowHeight) << "the box lies under the window, where the user cannot see it";

    box.exitModalState(0);
    MessageLoop::deliverPosted();
}
