#include "engine/Core.h"

Core::Core()
{
    getInstances().add(this);
}

Core::~Core()
{
    getInstances().removeFirstMatchingValue(this);
}

juce::Array<Core*, juce::CriticalSection>& Core::getInstances()
{
    static juce::Array<Core*, juce::CriticalSection> instances;
    return instances;
}
