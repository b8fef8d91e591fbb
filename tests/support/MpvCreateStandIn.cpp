#include "support/MpvCreateStandIn.h"

#include <juce_events/juce_events.h>

#include <mpv/client.h>

#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>

namespace
{
struct State
{
    std::mutex lock;
    std::condition_variable changed;
    int refusals = 0;
    bool gateClosed = false;
    int gateLimitMs = 0;
    bool gateTimedOut = false;
    int waiting = 0;
    int returned = 0;
    int returnedOnMessageThread = 0;
};

State& state()
{
    static State instance;
    return instance;
}
} // namespace

extern "C" mpv_handle* mpv_create(void)
{
    static const auto real = reinterpret_cast<decltype(&mpv_create)>(dlsym(RTLD_NEXT, "mpv_create"));
    auto& s = state();
    bool refuse = false;

    {
        std::unique_lock<std::mutex> hold(s.lock);
        ++s.waiting;
        s.changed.notify_all();

        if (s.gateClosed && !s.changed.wait_for(hold, std::chrono::milliseconds(s.gateLimitMs),
                                                [&s] { return !s.gateClosed; }))
            s.gateTimedOut = true;

        --s.waiting;
        refuse = s.refusals > 0;
        s.refusals -= refuse ? 1 : 0;
    }

    auto* player = refuse || real == nullptr ? nullptr : real();
    const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();

    {
        const std::lock_guard<std::mutex> hold(s.lock);
        ++s.returned;
        s.returnedOnMessageThread += onMessageThread ? 1 : 0;
    }

    s.changed.notify_all();
    return player;
}

MpvCreateStandIn::MpvCreateStandIn()
{
    auto& s = state();
    const std::lock_guard<std::mutex> hold(s.lock);
    s.refusals = 0;
    s.gateClosed = false;
    s.gateTimedOut = false;
    s.returned = s.returnedOnMessageThread = 0;
}

MpvCreateStandIn::~MpvCreateStandIn()
{
    openGate();
    refuseNext(0);
}

void MpvCreateStandIn::refuseNext(int count)
{
    const std::lock_guard<std::mutex> hold(state().lock);
    state().refusals = count;
}

void MpvCreateStandIn::closeGate(int limitMs)
{
    const std::lock_guard<std::mutex> hold(state().lock);
    state().gateClosed = true;
    state().gateLimitMs = limitMs;
}

void MpvCreateStandIn::openGate()
{
    {
        const std::lock_guard<std::mutex> hold(state().lock);
        state().gateClosed = false;
    }

    state().changed.notify_all();
}

bool MpvCreateStandIn::wasGateTimedOut() const
{
    const std::lock_guard<std::mutex> hold(state().lock);
    return state().gateTimedOut;
}

bool MpvCreateStandIn::waitForCallAtGate(int timeoutMs) const
{
    auto& s = state();
    std::unique_lock<std::mutex> hold(s.lock);
    return s.changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                              [&s] { return s.gateClosed && s.waiting > 0; });
}

bool MpvCreateStandIn::waitForReturnedCalls(int count, int timeoutMs) const
{
    auto& s = state();
    std::unique_lock<std::mutex> hold(s.lock);
    return s.changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                              [&s, count] { return s.returned >= count; });
}

int MpvCreateStandIn::getReturnedCalls() const
{
    const std::lock_guard<std::mutex> hold(state().lock);
    return state().returned;
}

int MpvCreateStandIn::getReturnedCallsOnMessageThread() const
{
    const std::lock_guard<std::mutex> hold(state().lock);
    return state().returnedOnMessageThread;
}
