#pragma once

#include <juce_core/juce_core.h>

// The toolkit's stopThread kills a thread that does not end in time, and a
// lock that thread held stays held for ever. The engine's threads end within
// about a second of a stop request; should one still be late, it is waited
// for rather than killed.
namespace ThreadStop
{
// Asks the thread to stop, wakes it, and waits until it has ended; a thread
// still running after `patienceMs` is logged and waited for further.
void stopAndWait(juce::Thread& thread, int patienceMs);
} // namespace ThreadStop
