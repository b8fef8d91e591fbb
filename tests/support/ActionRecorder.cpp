/*
 * Listens to a broadcaster for as long as it lives and collects its messages; take first delivers
 * what was posted, then hands over and clears the collection.
 */
#include "support/ActionRecorder.h"

#include "support/MessageLoop.h"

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
    MessageLoop::deliverPosted();

    auto messages = received;
    received.clear();
    return messages;
}

void ActionRecorder::actionListenerCallback(const juce::String& message)
{
    received.add(message);
}
