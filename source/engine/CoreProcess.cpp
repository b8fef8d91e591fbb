// The per-process set-up and tear-down around the engines' lifetime.
#include "engine/Core.h"

#include "frame/SharedRes.h"

void Core::beforeFirstInstanceCreation()
{
    SharedRes::getInstance();
    juce::Logger::writeToLog("Program started");
}

void Core::afterLastInstanceDestruction()
{
    SharedRes::deleteInstance();
    juce::Logger::writeToLog("Program terminated");
    juce::Logger::setCurrentLogger(nullptr);
}
