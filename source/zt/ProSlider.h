#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zt
{

// A slider with optional extras: a default value restored by a modifier click
// or a double click, snap ranges, modifiers that suspend snapping or make
// dragging finer, a circular hit area, drag-and-drop with a secondary-button
// drag and unbounded mouse movement while dragging. All extras are off after
// construction, so the slider then acts as a plain toolkit slider.
class ProSlider : public juce::Slider
{
public:
    // A value in (start, end) snaps to the target; an inclusive end also
    // snaps when the value equals it.
    struct SnapRange
    {
        double targetValue;
        bool startInclusive;
        double start;
        bool endInclusive;
        double end;
    };

    explicit ProSlider(const juce::String& name);
    ~ProSlider() override;

    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    bool hitTest(int x, int y) override;
    void startedDragging() override;
    void stoppedDragging() override;
    double snapValue(double attemptedValue, juce::Slider::DragMode dragMode) override;

protected:
    // The program never changes these after construction and offers no
    // setters; a subclass may configure them.
    double defaultValue = 0.0;
    bool defaultValueSet = false;
    bool resetOnDoubleClick = false;
    bool snappingSuspended = false;
    int resetModifiers = 0;
    int snapSuspendModifiers = 0;
    int fineDragModifiers = 0;
    int normalDragSensitivity;
    juce::Array<SnapRange> snapRanges;
    float hitCircleRadiusSquared = 0.0f;
    float hitCircleCentreX = 0.0f;
    float hitCircleCentreY = 0.0f;
    bool dragAndDropEnabled = false;
    juce::String dragDescription;
    juce::Image dragImage;
    bool unboundedMouseWhileDragging = false;

private:
    void setUnboundedMouseOfDraggingSource(bool unbounded);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ProSlider)
};

} // namespace zt
