/*
 * Tracks a drag on the bar: mouseDown records the side panel's width, and each drag step adds the
 * horizontal distance from the press, clamps the sum and stores it in the window and the
 * preferences before laying the window out again.
 */
#include "ui/ResizeBar.h"

#include "frame/PreferencesManager.h"
#include "ui/MainWindow.h"

ResizeBar::ResizeBar(const juce::String& name, MainWindow* owner_) : juce::Component(name), owner(owner_)
{
    setMouseCursor(juce::MouseCursor::LeftRightResizeCursor);
}

ResizeBar::~ResizeBar() = default;

void ResizeBar::mouseDown(const juce::MouseEvent& event)
{
    juce::Component::mouseDown(event);
    sizeAtDragStart = owner->sidePanelSize;
}

void ResizeBar::mouseDrag(const juce::MouseEvent& event)
{
    juce::Component::mouseDrag(event);
    const int requested = sizeAtDragStart + event.getDistanceFromDragStartX();

    // The side panel was hidden during the drag (its toggle key): dragging
    // shows it again.
    if (!owner->sidePanelVisible)
    {
        owner->sidePanelVisible = true;
        PreferencesManager::getInstance()->setStartupSidePanelVisibility(true);
        owner->_updateLeftPanelVisibility();
        owner->resized();
    }

    // Starting at 300 and dragging 50 pixels left asks for 250, which becomes 291.
    const int width = juce::jlimit(minimumSize, maximumSize, requested);

    // An unchanged width, as when the drag goes on past a limit, writes no preference and lays out
    // nothing.
    if (width == owner->sidePanelSize)
        return;

    owner->sidePanelSize = width;
    PreferencesManager::getInstance()->setStartupSidePanelSize(width);
    owner->resized();
}

void ResizeBar::paint(juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState state(g);
    g.setOpacity(1.0f);
    g.setColour(juce::Colours::black.withAlpha(0.2f));
    const auto height = (float)getHeight();
    // One faint line down each edge of the bar.
    g.drawVerticalLine(0, 0.0f, height);
    g.drawVerticalLine(getWidth() - 1, 0.0f, height);
}
