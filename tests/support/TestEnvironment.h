#pragma once

#include <juce_core/juce_core.h>

// Every test process runs with a home folder of its own, so no test ever
// reads or writes a real user's files.
namespace TestEnvironment
{
// The temporary home folder of this test process.
juce::File getHome();

// Sets an environment variable for the rest of the process (empty value: unset).
void setVariable(const char* name, const juce::String& value);
} // namespace TestEnvironment
