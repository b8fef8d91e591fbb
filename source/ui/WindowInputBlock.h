#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// While it lives, the window takes no mouse or key input: nothing in it can
// be clicked, dragged, scrolled or typed into, while it goes on painting, the
// window manager still resizes it, and its close button (the desktop's title
// bar) still reaches it. Boxes opened meanwhile take their input as usual.
//
// It is a clear cover over the whole window that takes every mouse event and
// holds the keyboard focus, taking every key: its presses and also its going
// down and up, which the toolkit would otherwise pass up to the window, where
// the buttons' shortcut keys act on them. It is not a modal component of
// the toolkit: with two modal components in two windows, the toolkit restacks
// the windows on X11 so that the box opened last lies under the main window,
// and the user would never see the sign-in box.
class WindowInputBlock : private juce::Component,
                         private juce::ComponentListener,
                         private juce::FocusChangeListener
{
public:
    explicit WindowInputBlock(juce::Component& window);
    ~WindowInputBlock() override;

private:
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged(juce::Component& component) override;
    void globalFocusChanged(juce::Component* focusedComponent) override;

    // Takes the keyboard focus when the window shows and another part of it holds the focus.
    void internal_holdFocus();

    juce::Component& window;
    // Where the keys went before the block; they go there again after it.
    juce::Component::SafePointer<juce::Component> focusedBefore;

    JUCE_DECLARE_NON_COPYABLE(WindowInputBlock)
};
