#pragma once

#include <juce_core/juce_core.h>

// Code that a test runs in a child process of its own test binary (to give
// it another environment, such as a session bus it cannot reach). An entry
// point is started by name and is never a test of its own, so no test run
// lists it, runs it alone or reports it skipped.
//
//     int connectAlone() { ...; return failed ? 1 : 0; }   // the exit status
//     const bool registered = ChildEntry::add("connectAlone", connectAlone);
//     ...
//     child.start(ChildEntry::command("connectAlone"));
namespace ChildEntry
{
using Function = int (*)();

// Registers the function under the name; call it at static initialisation.
bool add(const char* name, Function function);

// The command line that runs the named entry point in a new process of this binary.
juce::StringArray command(const char* name);

// For the test binary's main: when the arguments name an entry point, runs
// it, sets `status` to its result and returns true.
bool runIfAsked(int argc, char** argv, int& status);
} // namespace ChildEntry
