#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

// Watches the calls the program makes into libmpv while it lives, on which
// thread and how long each took. The program's own definitions of libmpv's
// functions (MpvCallWatch.cpp) stand in for libmpv's: the dynamic linker takes
// a program's definitions first, and each passes the call on to libmpv. Only
// a program that uses the watch gets them. One watch at a time; the message
// thread is told apart from the others.
class MpvCallWatch
{
public:
    MpvCallWatch();
    ~MpvCallWatch();

    // Calls made on the message thread that can wait for libmpv's own
    // threads (its core, its video output, its scaler's helpers): the render
    // functions, synchronous commands and property calls, waiting for an
    // event or for the answers to requests. Each name once.
    juce::StringArray waitingCallsOnMessageThread() const;

    // Calls made off the message thread of libmpv functions other than those
    // libmpv allows on a thread that renders (its render functions, the
    // asynchronous requests, the clock). Each name once.
    juce::StringArray clientCallsElsewhere() const;

    // How many calls of the render functions other threads made.
    int renderCallsElsewhere() const;

    // The longest a single call into libmpv held the message thread, in
    // milliseconds; cleared by takeLongestCallOnMessageThread.
    double takeLongestCallOnMessageThread();

    // The render thread's next look at a frame libmpv hands over comes only
    // once libmpv has given up waiting for it to be drawn and counted it as
    // dropped, as when a busy machine leaves that thread without the
    // processor for a while. Works without a watch; true until that frame.
    static void setHoldBackNextFrame(bool hold);
    static bool isHoldingBackNextFrame();

    enum class Kind
    {
        render,  // the render functions
        waiting, // other functions that may wait for libmpv's threads
        safe     // functions libmpv declares safe on a thread that renders
    };

    // Notes one finished call; the stand-ins call it.
    static void note(const char* name, Kind kind, double milliseconds);

private:
    void add(const char* name, Kind kind, double milliseconds);

    mutable std::mutex lock;
    juce::StringArray waiting, elsewhere;
    int renders = 0;
    double longest = 0.0;

    JUCE_DECLARE_NON_COPYABLE(MpvCallWatch)
};
