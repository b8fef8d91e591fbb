#pragma once

#include <juce_core/juce_core.h>

// Stands in for libmpv's mpv_create in the test programs that use it (the
// dynamic linker takes a program's own definition first, see MpvCallWatch):
// each call is passed on to libmpv, unless the stand-in is told to refuse it
// as libmpv refuses to make a player; a closed gate holds the calls until it
// opens. One at a time; its end lets every call through again.
class MpvCreateStandIn
{
public:
    MpvCreateStandIn();
    ~MpvCreateStandIn();

    // The next `count` calls return no player without asking libmpv.
    void refuseNext(int count);

    // Calls from now on wait until openGate(), or at most `limitMs` (so
    // that code that waits for the call on the test's own thread goes on).
    void closeGate(int limitMs);
    void openGate();
    // Whether a call went through the gate only because its time was up.
    bool wasGateTimedOut() const;

    // Waits (without running the message loop) until a call waits at the
    // gate, or until as many calls as given have returned; false when the
    // time ran out.
    bool waitForCallAtGate(int timeoutMs) const;
    bool waitForReturnedCalls(int count, int timeoutMs) const;

    // Calls that have returned, and those of them made on the message thread.
    int getReturnedCalls() const;
    int getReturnedCallsOnMessageThread() const;

    JUCE_DECLARE_NON_COPYABLE(MpvCreateStandIn)
};
