#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A main-area panel of the window: a fill colour with one optional image
// drawn over it. Not opaque.
class BackgroundPanel : public juce::Component
{
public:
    explicit BackgroundPanel(const juce::String& componentName);
    ~BackgroundPanel() override;

    // Repaints only when the colour changes.
    void setBackgroundColour(juce::Colour colour);

    // Takes the image and the placement and repaints, unless the image is the
    // one already held (same pixel data): then nothing changes, not even the
    // placement.
    void setImage(const juce::Image& newImage, juce::RectanglePlacement newPlacement);

    const juce::Image& getImage() const { return image; }
    juce::Colour getBackgroundColour() const { return backgroundColour; }
    juce::RectanglePlacement getPlacement() const { return placement; }

    void paint(juce::Graphics& g) override;

private:
    juce::Image image;
    juce::Colour backgroundColour{juce::Colours::transparentBlack};
    // Centred and never resized.
    juce::RectanglePlacement placement{juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid |
                                       juce::RectanglePlacement::onlyReduceInSize |
                                       juce::RectanglePlacement::onlyIncreaseInSize};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BackgroundPanel)
};
