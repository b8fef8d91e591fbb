#include "support/ActionRecorder.h"

#include <atomic>
#include <memory>

ActionRecorder::ActionRecorder(juce::ActionBroadcaster& source) : broadcaster(source)
{
    broadcaster.addActionListener(this);
}

ActionRecorder::~ActionRecorder()
{
    broadcaster.removeActionListener(this);
}

juce::StringArray ActionRecorder::take()
{
    // The message queue is first in, first out: once a callback posted now
    // has run, everything posted before it has been delivered.
    auto reached = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([reached] { reached->store(true); });

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (!reached->load() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);

    auto messages = received;
    received.clear();
    return messages;
}

void ActionRecorder::actionListenerCallback(const juce::String& message)
{
    received.add(message);
}
