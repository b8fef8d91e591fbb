/*
 * Ends a thread by request only: the wake lets one blocked in wait() see the exit flag at once,
 * and a late one is waited for without limit.
 */
#include "engine/ThreadStop.h"

namespace ThreadStop
{
void stopAndWait(juce::Thread& thread, int patienceMs)
{
    thread.signalThreadShouldExit();
    thread.notify();

    if (thread.waitForThreadToExit(patienceMs))
        return;

    juce::Logger::writeToLog("Thread " + thread.getThreadName() + " is late to stop; waiting for it");
    thread.waitForThreadToExit(-1);
}
} // namespace ThreadStop
