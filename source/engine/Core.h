#pragma once

#include <juce_events/juce_events.h>

// The engine's facade. Every change it makes is reported to its listeners as
// an action message.
class Core : public juce::ActionBroadcaster
{
public:
    Core();
    ~Core() override;

    // Every engine alive in this process; the application runs the per-process
    // set-up before the first one and the tear-down after the last one.
    static juce::Array<Core*, juce::CriticalSection>& getInstances();

    static void beforeFirstInstanceCreation();
    static void afterLastInstanceDestruction();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Core)
};
