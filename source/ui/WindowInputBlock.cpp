#include "ui/WindowInputBlock.h"

WindowInputBlock::WindowInputBlock(juce::Component& window_)
    : window(window_), focusedBefore(juce::Component::getCurrentlyFocusedComponent())
{
    setInterceptsMouseClicks(true, true);
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(false);
    setAlwaysOnTop(true);
    setBounds(window.getLocalBounds());
    // The window's own addChildComponent warns about anything but its content.
    window.juce::Component::addAndMakeVisible(this);
    window.addComponentListener(this);
    juce::Desktop::getInstance().addFocusChangeListener(this);
    internal_holdFocus();
}

WindowInputBlock::~WindowInputBlock()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    window.removeComponentListener(this);
    const bool hadFocus = hasKeyboardFocus(false);
    window.removeChildComponent(this);

    if (hadFocus && focusedBefore != nullptr && focusedBefore->isShowing())
        focusedBefore->grabKeyboardFocus();
}

bool WindowInputBlock::keyPressed(const juce::KeyPress&)
{
    return true;
}

bool WindowInputBlock::keyStateChanged(bool)
{
    return true;
}

void WindowInputBlock::componentMovedOrResized(juce::Component&, bool, bool)
{
    setBounds(window.getLocalBounds());
}

void WindowInputBlock::componentVisibilityChanged(juce::Component&)
{
    internal_holdFocus();
}

void WindowInputBlock::globalFocusChanged(juce::Component*)
{
    internal_holdFocus();
}

void WindowInputBlock::internal_holdFocus()
{
    // Only the keys of this window are taken: a box in a window of its own,
    // or another program (the keyring's prompt), keeps the focus it has.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const bool elsewhereInWindow =
        focused != nullptr && focused != this && (focused == &window || window.isParentOf(focused));

    if (window.isShowing() && elsewhereInWindow)
        grabKeyboardFocus();
}
