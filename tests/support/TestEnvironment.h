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

// How long a wait that wants `ms` may take. A run with a time limit (the
// sanitizer runs: ORVEX_TEST_DEADLINE_MS, set by tools/run-sanitized.sh) ends
// every wait early enough that its test says what it saw and the process ends
// on its own before the limit kills it, which would leave no word of where it
// stopped.
int limitWait(int ms);

// For a wait that ran out: says on the output when the limit had cut it short.
void reportCutWait(int wantedMs, int allowedMs);
} // namespace TestEnvironment
