// The per-process set-up and tear-down around the engines' lifetime.
#include "engine/Core.h"

void Core::beforeFirstInstanceCreation()
{
    juce::Logger::writeToLog("Program started");
}

void Core::afterLastInstanceDestruction()
{
    juce::Logger::writeToLog("Program terminated");
    juce::Logger::setCurrentLogger(nullptr);
}
