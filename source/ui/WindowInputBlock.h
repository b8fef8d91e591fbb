#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// While it lives, the window takes no mouse or key input, as under a modal
// box of the toolkit: nothing in it can be clicked, dragged, scrolled or
// typed into, while it goes on painting, the window manager still resizes
// it, and its close button (the desktop's title bar) still reaches it. Boxes
// opened meanwhile take their input as usual. Keys go to the block, which
// takes them all.
//
// It is a modal component of no size inside the window. The toolkit ends a
// modal state whose component stops showing (the window minimised): the
// block takes it up again as soon as the window shows, and under a box that
// is open then, once that box has closed (the box itself blocks the window
// until then).
class WindowInputBlock : private juce::Component, private juce::ComponentListener
{
public:
    explicit WindowInputBlock(juce::Component& window);
    ~WindowInputBlock() override;

private:
    // Enters the modal state unless it is held already, the window does not
    // show, or a box is open (then it waits for the box).
    void internal_block();

    void inputAttemptWhenModal() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void componentVisibilityChanged(juce::Component& component) override;

    juce::Component& window;

    JUCE_DECLARE_NON_COPYABLE(WindowInputBlock)
};
