#pragma once

#include <juce_core/juce_core.h>

// Stands in for libmpv's mpv_create in the test programs that use it (the
// dynamic linker takes a program's own definition first, see MpvCallWatch):
// each call is passed on to libmpv, unless the stand-in is told to refuse it
// as libmpv refuses to make a player. One at a time; its end lets every call
// through again.
class MpvCreateStandIn
{
public:
    MpvCreateStandIn();
    ~MpvCreateStandIn();

    // The next `count` calls return no player without asking libmpv.
    void refuseNext(int count);

    // Calls that have returned, and those of them made on the message thread.
    int getReturnedCalls() const;
    int getReturnedCallsOnMessageThread() const;

    JUCE_DECLARE_NON_COPYABLE(MpvCreateStandIn)
};
