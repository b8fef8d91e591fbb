/*
 * Puts the program's own definitions in front of libmpv's client and render functions. Each
 * definition finds libmpv's own version once, times the call with a CallScope and reports the
 * name, kind and duration to the single active MpvCallWatch, which sorts the calls by thread. A
 * watch registers itself in an atomic pointer when built and unregisters when destroyed; while
 * none exists, calls pass through unnoted. mpv_render_context_update can also hold back one frame,
 * through a static switch that needs no watch.
 */
#include "support/MpvCallWatch.h"

#include <juce_events/juce_events.h>

#include <mpv/client.h>
#include <mpv/render.h>

#include <atomic>
#include <dlfcn.h>

namespace
{
// The watch that notes go to; null when none exists, and then notes are dropped.
std::atomic<MpvCallWatch*> activeWatch{nullptr};

// Times one call and notes it with the watch, if there is one.
class CallScope
{
public:
    CallScope(const char* callName, MpvCallWatch::Kind callKind)
        : name(callName), kind(callKind), start(juce::Time::getMillisecondCounterHiRes())
    {
    }

    // Noted on destruction, after the real call has returned, so the time covers the whole call.
    ~CallScope() { MpvCallWatch::note(name, kind, juce::Time::getMillisecondCounterHiRes() - start); }

private:
    const char* const name;
    const MpvCallWatch::Kind kind;
    const double start;

    JUCE_DECLARE_NON_COPYABLE(CallScope)
};

// libmpv's own definition of the function this program stands in for.
template <typename Function> Function next(const char* name)
{
    // RTLD_NEXT searches past this program in lookup order, so it finds libmpv's definition, not
    // this program's own.
    auto* found = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    jassert(found != nullptr);
    return found;
}
} // namespace

// A stand-in for one of libmpv's functions: notes the call and passes it on.
#define ORVEX_WATCHED_MPV_CALL(kind, result, name, parameters, arguments)                                    \
    extern "C" result name parameters                                                                        \
    {                                                                                                        \
        static const auto real = next<decltype(&name)>(#name);                                               \
        const CallScope scope(#name, MpvCallWatch::Kind::kind);                                              \
        return real arguments;                                                                               \
    }

// The static local resolves the real function on the first call only, and the kind decides how add
// files the call.
ORVEX_WATCHED_MPV_CALL(render, int, mpv_render_context_render, (mpv_render_context * c, mpv_render_param* p),
                       (c, p))
ORVEX_WATCHED_MPV_CALL(render, int, mpv_render_context_get_info, (mpv_render_context * c, mpv_render_param p),
                       (c, p))
ORVEX_WATCHED_MPV_CALL(render, int, mpv_render_context_set_parameter,
                       (mpv_render_context * c, mpv_render_param p), (c, p))
ORVEX_WATCHED_MPV_CALL(render, void, mpv_render_context_report_swap, (mpv_render_context * c), (c))

ORVEX_WATCHED_MPV_CALL(waiting, int, mpv_command, (mpv_handle * h, const char** a), (h, a))
ORVEX_WATCHED_MPV_CALL(waiting, int, mpv_command_node, (mpv_handle * h, mpv_node* a, mpv_node* r), (h, a, r))
ORVEX_WATCHED_MPV_CALL(waiting, int, mpv_command_ret, (mpv_handle * h, const char** a, mpv_node* r),
                       (h, a, r))
ORVEX_WATCHED_MPV_CALL(waiting, int, mpv_command_string, (mpv_handle * h, const char* a), (h, a))
ORVEX_WATCHED_MPV_CALL(waiting, int, mpv_get_property, (mpv_handle * h, const char* n, mpv_format f, void* d),
                       (h, n, f, d))
ORVEX_WATCHED_MPV_CALL(waiting, char*, mpv_get_property_string, (mpv_handle * h, const char* n), (h, n))
ORVEX_WATCHED_MPV_CALL(waiting, char*, mpv_get_property_osd_string, (mpv_handle * h, const char* n), (h, n))
ORVEX_WATCHED_MPV_CALL(waiting, int, mpv_set_property, (mpv_handle * h, const char* n, mpv_format f, void* d),
                       (h, n, f, d))
ORVEX_WATCHED_MPV_CALL(waiting, int, mpv_set_property_string, (mpv_handle * h, const char* n, const char* d),
                       (h, n, d))
ORVEX_WATCHED_MPV_CALL(waiting, void, mpv_wait_async_requests, (mpv_handle * h), (h))

ORVEX_WATCHED_MPV_CALL(safe, int, mpv_command_async, (mpv_handle * h, uint64_t u, const char** a), (h, u, a))
ORVEX_WATCHED_MPV_CALL(safe, int, mpv_set_property_async,
                       (mpv_handle * h, uint64_t u, const char* n, mpv_format f, void* d), (h, u, n, f, d))
ORVEX_WATCHED_MPV_CALL(safe, int, mpv_get_property_async,
                       (mpv_handle * h, uint64_t u, const char* n, mpv_format f), (h, u, n, f))
ORVEX_WATCHED_MPV_CALL(safe, int64_t, mpv_get_time_us, (mpv_handle * h), (h))

#undef ORVEX_WATCHED_MPV_CALL

namespace
{
std::atomic<bool> holdBackNextFrame{false};
}

// Asking what there is to draw; the next frame may be held back (see
// MpvCallWatch::setHoldBackNextFrame).
extern "C" uint64_t mpv_render_context_update(mpv_render_context* context)
{
    static const auto real = next<decltype(&mpv_render_context_update)>("mpv_render_context_update");
    static const auto getInfo = next<decltype(&mpv_render_context_get_info)>("mpv_render_context_get_info");
    const CallScope scope("mpv_render_context_update", MpvCallWatch::Kind::render);
    auto flags = real(context);

    // Only a call that offers a frame while a hold is set goes further; exchange clears the hold,
    // so exactly one frame is held back.
    if ((flags & MPV_RENDER_UPDATE_FRAME) == 0 || !holdBackNextFrame.exchange(false))
        return flags;

    // libmpv waits 200 ms for a frame to be drawn, then takes it back; asked
    // again after that, it has nothing to draw.
    auto stillOffered = [context]
    {
        mpv_render_frame_info info{};
        // getInfo is libmpv's own function, so this polling is not noted as separate calls; the
        // scope above still times the whole wait.
        return getInfo(context, {MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info}) >= 0 &&
               (info.flags & MPV_RENDER_FRAME_INFO_PRESENT) != 0;
    };

    // Polls every 10 ms until libmpv no longer offers the frame, giving up after 20000 ms of
    // sleeps.
    for (int waited = 0; waited < 20000 && stillOffered(); waited += 10)
        juce::Thread::sleep(10);

    return real(context);
}

void MpvCallWatch::setHoldBackNextFrame(bool hold)
{
    holdBackNextFrame = hold;
}

bool MpvCallWatch::isHoldingBackNextFrame()
{
    return holdBackNextFrame;
}

// Waiting for an event waits for libmpv only when given a time to wait.
extern "C" mpv_event* mpv_wait_event(mpv_handle* handle, double timeout)
{
    static const auto real = next<decltype(&mpv_wait_event)>("mpv_wait_event");
    const CallScope scope("mpv_wait_event",
                          timeout != 0.0 ? MpvCallWatch::Kind::waiting : MpvCallWatch::Kind::safe);
    return real(handle, timeout);
}

MpvCallWatch::MpvCallWatch()
{
    MpvCallWatch* none = nullptr;
    // Succeeds only when no watch is active; a second watch fails the debug assertion and stays
    // unregistered.
    const auto alone = activeWatch.compare_exchange_strong(none, this);
    jassert(alone);
    juce::ignoreUnused(alone);
}

MpvCallWatch::~MpvCallWatch()
{
    MpvCallWatch* self = this;
    // Clears the pointer only if it still holds this watch, never another one.
    activeWatch.compare_exchange_strong(self, nullptr);
}

void MpvCallWatch::note(const char* name, Kind kind, double milliseconds)
{
    if (auto* watch = activeWatch.load())
        watch->add(name, kind, milliseconds);
}

void MpvCallWatch::add(const char* name, Kind kind, double milliseconds)
{
    const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    const std::lock_guard<std::mutex> hold(lock);

    // On the message thread, every kind counts toward the longest call, and every kind except safe
    // is listed by name.
    if (onMessageThread)
    {
        longest = std::max(longest, milliseconds);

        if (kind != Kind::safe)
            waiting.addIfNotAlreadyThere(name);
    }
    else if (kind == Kind::render)
    {
        // Off the message thread, render calls are only counted.
        ++renders;
    }
    else if (kind == Kind::waiting || juce::String(name) == "mpv_wait_event")
    {
        // Waiting for an event is not among the calls allowed on a thread
        // that renders, even without a time to wait.
        elsewhere.addIfNotAlreadyThere(name);
    }
}

juce::StringArray MpvCallWatch::waitingCallsOnMessageThread() const
{
    const std::lock_guard<std::mutex> hold(lock);
    return waiting;
}

juce::StringArray MpvCallWatch::clientCallsElsewhere() const
{
    const std::lock_guard<std::mutex> hold(lock);
    return elsewhere;
}

int MpvCallWatch::renderCallsElsewhere() const
{
    const std::lock_guard<std::mutex> hold(lock);
    return renders;
}

double MpvCallWatch::takeLongestCallOnMessageThread()
{
    const std::lock_guard<std::mutex> hold(lock);
    // Returns the longest so far and starts over from zero.
    return std::exchange(longest, 0.0);
}
