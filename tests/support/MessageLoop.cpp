#include "support/MessageLoop.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace MessageLoop
{
bool runUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto allowedMs = TestEnvironment::limitWait(timeoutMs);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)allowedMs;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            TestEnvironment::reportCutWait(timeoutMs, allowedMs);
            return false;
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }

    return true;
}

void runFor(int milliseconds)
{
    const auto allowedMs = TestEnvironment::limitWait(milliseconds);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)allowedMs;

    while (juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);

    if (allowedMs < milliseconds)
        ADD_FAILURE() << "a wait of " << milliseconds / 1000.0
                      << " s meant to show that nothing happens was cut to " << allowedMs / 1000.0
                      << " s by the process's time limit: it shows nothing";
}

bool deliverPosted(int timeoutMs)
{
    // The message queue is first in, first out: once a callback posted now
    // has run, everything posted before it has been delivered.
    auto reached = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([reached] { reached->store(true); });

    const auto allowedMs = TestEnvironment::limitWait(timeoutMs);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)allowedMs;

    while (!reached->load() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);

    // What follows is often a check that nothing more came: without the
    // messages delivered it would pass whatever they hold.
    if (!reached->load() && allowedMs < timeoutMs)
        ADD_FAILURE() << "a wait of " << timeoutMs / 1000.0
                      << " s for the messages posted before it was cut to " << allowedMs / 1000.0
                      << " s by the process's time limit: they were not all delivered";
    return reached->load();
}
} // namespace MessageLoop
