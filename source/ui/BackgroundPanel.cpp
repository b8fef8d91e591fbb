/*
 * A component that fills its bounds with one colour and may draw a stored image over it with a
 * stored placement. The setters skip the repaint when nothing changed.
 */
#include "ui/BackgroundPanel.h"

BackgroundPanel::BackgroundPanel(const juce::String& name) : juce::Component(name)
{
    setOpaque(false);
}

BackgroundPanel::~BackgroundPanel() = default;

void BackgroundPanel::setBackgroundColour(juce::Colour colour)
{
    if (colour == backgroundColour)
        return;

    backgroundColour = colour;
    repaint();
}

void BackgroundPanel::setImage(const juce::Image& newImage, juce::RectanglePlacement newPlacement)
{
    if (newImage == image)
        return;

    image = newImage;
    placement = newPlacement;
    repaint();
}

void BackgroundPanel::paint(juce::Graphics& g)
{
    // Undoes the opacity set below once painting ends.
    juce::Graphics::ScopedSaveState state(g);
    g.fillAll(backgroundColour);

    if (image.isValid())
    {
        g.setOpacity(1.0f);
        // Fills the whole local bounds, placed by the stored flags. The false keeps the image's
        // own alpha and ignores the current colour.
        g.drawImage(image, getLocalBounds().toFloat(), placement, false);
    }
}
