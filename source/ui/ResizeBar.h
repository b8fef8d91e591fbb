#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainWindow;

// The bar between the side panel and the main area: dragging it sets the side
// panel's width (291 to 600 pixels), and shows the panel again when it was
// hidden meanwhile. Every drag step measures from the mouse-down, so the
// width follows the mouse without drift.
class ResizeBar : public juce::Component
{
public:
    ResizeBar(const juce::String& componentName, MainWindow* owner);
    ~ResizeBar() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    static constexpr int minimumSize = 291;
    static constexpr int maximumSize = 600;

private:
    MainWindow* owner;
    int sizeAtDragStart = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ResizeBar)
};
