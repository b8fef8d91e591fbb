#pragma once

#include <juce_events/juce_events.h>

// A real listener of a broadcaster's action messages, which the toolkit
// delivers on the message thread. Used on the test's main thread, which runs
// the message loop.
class ActionRecorder : public juce::ActionListener
{
public:
    explicit ActionRecorder(juce::ActionBroadcaster& broadcaster);
    ~ActionRecorder() override;

    // Runs the message loop until every message posted before this call has
    // been delivered, then returns the messages received since the last call.
    juce::StringArray take();

    void actionListenerCallback(const juce::String& message) override;

private:
    juce::ActionBroadcaster& broadcaster;
    juce::StringArray received;
};
