#pragma once

#include "ui/MarkerComponentListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A small triangle along the position bar: one of the user's markers (apex up,
// below the bar) or a hit of the last search (apex down, above it). It draws
// itself in the whole of its bounds and reports clicks, a drag released
// outside it (delete) and double clicks (rename) to its listeners; what they
// mean is the listeners' business. Hovering it shows its text as a tooltip.
class MarkerComponent : public juce::Component, public juce::TooltipClient
{
public:
    enum ColourIds
    {
        fillColourId = 0x20003010,
        outlineColourId = 0x20003030
    };

    MarkerComponent(const juce::String& name, bool clickable, bool deletable, bool renamable);
    ~MarkerComponent() override;

    // A null listener or one already registered is ignored. Listeners are not
    // owned and must outlive the component.
    void addMarkerListener(MarkerComponentListener* listener);

    void setText(const juce::String& newText);
    // True: apex up; false: apex down.
    void setOrientation(bool pointsUp);

    bool isPointingUp() const { return pointsUp; }
    const juce::String& getText() const { return text; }

    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    juce::String getTooltip() override;

private:
    // Calls every listener, the last registered first. A listener may run a
    // modal loop in which this component is deleted: the walk then stops.
    // Returns false when the component is gone.
    template <typename Call> bool callListeners(Call call);

    bool pointsUp = true;
    juce::String text;
    juce::Path triangle;
    const bool deletable;
    const bool renamable;
    const bool clickable;
    juce::Array<MarkerComponentListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MarkerComponent)
};
