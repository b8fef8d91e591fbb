/*
 * Draws the marker as a unit triangle scaled to its bounds and flipped vertically when it points
 * down, and turns mouse gestures into listener calls: a drag released outside a deletable marker
 * asks for deletion, a primary click on a clickable one reports a click, and a double click on a
 * renamable one asks for a rename. Every listener call goes through callListeners, and each
 * handler returns at once when that walk reports the component gone.
 */
#include "ui/MarkerComponent.h"

#include "zt/MouseHelpers.h"

MarkerComponent::MarkerComponent(const juce::String& name, bool clickable_, bool deletable_, bool renamable_)
    : juce::Component(name), deletable(deletable_), renamable(renamable_), clickable(clickable_)
{
    // In unit coordinates, apex up; paint() scales (and mirrors) it.
    triangle.startNewSubPath(0.5f, 0.0f);
    triangle.lineTo(1.0f, 1.0f);
    triangle.lineTo(0.0f, 1.0f);
    triangle.closeSubPath();
}

MarkerComponent::~MarkerComponent() = default;

void MarkerComponent::addMarkerListener(MarkerComponentListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere(listener);
}

void MarkerComponent::setText(const juce::String& newText)
{
    text = newText;
    repaint();
}

void MarkerComponent::setOrientation(bool shouldPointUp)
{
    pointsUp = shouldPointUp;
    repaint();
}

juce::String MarkerComponent::getTooltip()
{
    return text;
}

template <typename Call> bool MarkerComponent::callListeners(Call call)
{
    juce::Component::SafePointer<MarkerComponent> self(this);

    for (int i = listeners.size() - 1; i >= 0; --i)
    {
        call(*listeners.getUnchecked(i));

        if (self == nullptr)
            return false;

        // A call that shrank the list: go on from its new last entry.
        i = juce::jmin(i, listeners.size());
    }

    return true;
}

void MarkerComponent::mouseDrag(const juce::MouseEvent& event)
{
    // Only a marker that can be removed shows that letting go outside removes it.
    if (deletable)
        setMouseCursor(contains(event.getPosition()) ? juce::MouseCursor::NormalCursor
                                                     : juce::MouseCursor::DraggingHandCursor);
}

void MarkerComponent::mouseUp(const juce::MouseEvent& event)
{
    // Only a release after a drag can delete, since mouseWasClicked excludes a plain click, which
    // falls to the click branch instead.
    if (deletable && !event.mouseWasClicked() && !contains(event.getPosition()))
    {
        if (!callListeners([this](MarkerComponentListener& l) { l.markerDeleteTriggered(this); }))
            return;
    }
    else if (clickable && zt::isPrimaryClick(event, this))
    {
        if (!callListeners([this](MarkerComponentListener& l) { l.markerClicked(this); }))
            return;
    }

    // Undoes the dragging cursor that mouseDrag may have set; it is not reached when a listener
    // deleted the component.
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

void MarkerComponent::mouseDoubleClick(const juce::MouseEvent&)
{
    if (renamable)
        callListeners([this](MarkerComponentListener& l) { l.markerRenameTriggered(this); });
}

void MarkerComponent::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    // Pointing down, y is negated and shifted by h: with h of 10, the apex at unit (0.5, 0) lands
    // at (w/2, 10) and the base at y 1 lands at 0.
    const auto transform = pointsUp ? juce::AffineTransform::scale(w, h)
                                    : juce::AffineTransform::scale(w, -h).translated(0.0f, h);

    // Gives back the graphics context's previous colour when paint returns.
    juce::Graphics::ScopedSaveState state(g);
    g.setColour(findColour(fillColourId));
    g.fillPath(triangle, transform);
    g.setColour(findColour(outlineColourId));
    g.strokePath(triangle,
                 juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
                 transform);
}
