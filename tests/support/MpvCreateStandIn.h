#pragma once

#include <juce_core/juce_core.h>

// Stands in for libmpv's mpv_create in the test programs that use it (the
// dynamic linker takes a program's own definition first, see MpvCallWatch):
// each call is passed on to libmpv, unless the stand-in is told to refuse it
// as libmpv refuses to make a player. It also notes where libmpv's
// mpv_initialize runs: like mpv_create, it reads the process's locale. One at
// a time; its end lets every call through again.
class MpvCreateStandIn
{
public:
    MpvCreateStandIn();
    ~MpvCreateStandIn();

    // The next `count` calls return no player without asking libmpv.
    void refuseNext(int count);

    // Calls that have returned.
    int getReturnedCalls() const;
    // Calls of mpv_create and mpv_initialize made off the message thread.
    int getLocaleReadingCallsElsewhere() const;

    JUCE_DECLARE_NON_COPYABLE(MpvCreateStandIn)
};
