#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// A callback that runs once on the message thread after a delay, unless the
// object goes first. A test's timers then never outlive the test: one still
// due would act on what the test has let go, or be left undeleted when the
// process ends (the toolkit's callAfterDelay frees its callback only when it
// runs).
class DelayedCall : private juce::Timer
{
public:
    DelayedCall(int milliseconds, std::function<void()> callback_) : callback(std::move(callback_))
    {
        startTimer(milliseconds);
    }

    ~DelayedCall() override { stopTimer(); }

private:
    void timerCallback() override
    {
        stopTimer();
        callback();
    }

    std::function<void()> callback;
};
