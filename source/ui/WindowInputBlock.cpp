#include "ui/WindowInputBlock.h"

WindowInputBlock::WindowInputBlock(juce::Component& window_) : window(window_)
{
    setInterceptsMouseClicks(false, false);
    // The window's own addChildComponent warns about anything but its content.
    window.juce::Component::addChildComponent(this);
    window.addComponentListener(this);
    internal_block();
}

WindowInputBlock::~WindowInputBlock()
{
    window.removeComponentListener(this);
    exitModalState(0);
    window.removeChildComponent(this);
}

void WindowInputBlock::internal_block()
{
    if (isCurrentlyModal(false) || !window.isShowing())
        return;

    // Called when the modal state (its own, or the box's) has ended; the
    // block may be gone by then.
    auto again = [block = juce::Component::SafePointer<juce::Component>(this), this](int)
    {
        if (block != nullptr)
            internal_block();
    };

    // A box above blocks the window itself; the block goes on once it has closed.
    if (auto* box = getCurrentlyModalComponent())
    {
        juce::ModalComponentManager::getInstance()->attachCallback(
            box, juce::ModalCallbackFunction::create(again));
        return;
    }

    enterModalState(false, juce::ModalCallbackFunction::create(again));
}

void WindowInputBlock::inputAttemptWhenModal()
{
    // No box to bring forward, and no beep.
}

bool WindowInputBlock::keyPressed(const juce::KeyPress&)
{
    return true;
}

void WindowInputBlock::componentVisibilityChanged(juce::Component&)
{
    internal_block();
}
