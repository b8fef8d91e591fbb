/*
 * Puts this program's own mpv_create and mpv_initialize in front of libmpv's. They share one
 * mutex-guarded state: mpv_create can refuse a set number of calls by returning null, and both
 * count calls made off the message thread. MpvCreateStandIn resets the counts, sets refusals and
 * reads the results.
 */
#include "support/MpvCreateStandIn.h"

#include <juce_events/juce_events.h>

#include <mpv/client.h>

#include <dlfcn.h>
#include <mutex>

namespace
{
struct State
{
    std::mutex lock;
    int refusals = 0;
    int returned = 0;
    int localeReadsElsewhere = 0;
};

State& state()
{
    static State instance;
    return instance;
}
} // namespace

extern "C" mpv_handle* mpv_create(void)
{
    // When dlsym finds no definition, every call returns no player.
    static const auto real = reinterpret_cast<decltype(&mpv_create)>(dlsym(RTLD_NEXT, "mpv_create"));
    auto& s = state();
    bool refuse = false;

    {
        const std::lock_guard<std::mutex> hold(s.lock);
        refuse = s.refusals > 0;
        // Each refused call uses up one refusal: with 2 set, the next two calls return null and
        // the third reaches libmpv.
        s.refusals -= refuse ? 1 : 0;
    }

    auto* player = refuse || real == nullptr ? nullptr : real();
    const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();

    {
        const std::lock_guard<std::mutex> hold(s.lock);
        // Counted after the call, refused calls included, and the lock is not held across libmpv.
        ++s.returned;
        s.localeReadsElsewhere += onMessageThread ? 0 : 1;
    }

    return player;
}

extern "C" int mpv_initialize(mpv_handle* player)
{
    static const auto real = reinterpret_cast<decltype(&mpv_initialize)>(dlsym(RTLD_NEXT, "mpv_initialize"));
    auto& s = state();

    if (!juce::MessageManager::existsAndIsCurrentThread())
    {
        const std::lock_guard<std::mutex> hold(s.lock);
        ++s.localeReadsElsewhere;
    }

    return real(player);
}

MpvCreateStandIn::MpvCreateStandIn()
{
    auto& s = state();
    const std::lock_guard<std::mutex> hold(s.lock);
    s.refusals = 0;
    s.returned = s.localeReadsElsewhere = 0;
}

MpvCreateStandIn::~MpvCreateStandIn()
{
    // Only the refusals are cleared; the counts remain until the next object resets them.
    refuseNext(0);
}

void MpvCreateStandIn::refuseNext(int count)
{
    const std::lock_guard<std::mutex> hold(state().lock);
    state().refusals = count;
}

int MpvCreateStandIn::getReturnedCalls() const
{
    const std::lock_guard<std::mutex> hold(state().lock);
    return state().returned;
}

int MpvCreateStandIn::getLocaleReadingCallsElsewhere() const
{
    const std::lock_guard<std::mutex> hold(state().lock);
    return state().localeReadsElsewhere;
}
