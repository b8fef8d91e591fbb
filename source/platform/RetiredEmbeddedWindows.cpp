#include "platform/RetiredEmbeddedWindows.h"

JUCE_IMPLEMENT_SINGLETON(RetiredEmbeddedWindows)

void RetiredEmbeddedWindows::retire(std::unique_ptr<juce::XEmbedComponent> component)
{
    if (component == nullptr)
        return;

    component->removeClient();

    if (auto* parent = component->getParentComponent())
        parent->removeChildComponent(component.get());

    // Once the message loop has ended, nothing posted runs any more.
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || messages->hasStopMessageBeenSent())
        return;

    getInstance()->held.push_back(std::move(component));
    juce::MessageManager::callAsync(
        []
        {
            if (auto* retired = getInstanceWithoutCreating())
                retired->deleteOldest();
        });
}

RetiredEmbeddedWindows::~RetiredEmbeddedWindows()
{
    clearSingletonInstance();
}

void RetiredEmbeddedWindows::deleteOldest()
{
    // Each message deletes one, in the order they were retired; the messages
    // run in the order they were posted.
    if (!held.empty())
        held.erase(held.begin());
}
