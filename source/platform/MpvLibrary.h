#pragma once

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/stream_cb.h>

// libmpv's functions, loaded when the movie player is first needed rather
// than when the program starts. libmpv brings in over two hundred libraries
// (decoders, audio and video outputs); mapping, linking and initialising them
// took most of the time from the program's launch to its first window, and
// nothing before a movie opens uses them.
//
// The library is loaded once per process, into the global scope, and stays
// loaded. Its functions are found as the dynamic linker would find them for a
// program linked against it, so a program that defines one of them itself
// (the tests' watch on libmpv's calls) still has its own called.
class MpvLibrary
{
public:
    // The library's functions, loading it first if need be (or waiting for
    // a load under way on another thread); nullptr when it cannot be loaded.
    static const MpvLibrary* get();

    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&::mpv_set_option_string) setOptionString = nullptr;
    decltype(&::mpv_request_log_messages) requestLogMessages = nullptr;
    decltype(&::mpv_observe_property) observeProperty = nullptr;
    decltype(&::mpv_set_wakeup_callback) setWakeupCallback = nullptr;
    decltype(&::mpv_wait_event) waitEvent = nullptr;
    decltype(&::mpv_command_async) commandAsync = nullptr;
    decltype(&::mpv_set_property_async) setPropertyAsync = nullptr;
    decltype(&::mpv_get_property_async) getPropertyAsync = nullptr;
    decltype(&::mpv_error_string) errorString = nullptr;
    decltype(&::mpv_get_time_us) getTimeUs = nullptr;
    decltype(&::mpv_stream_cb_add_ro) streamCbAddRo = nullptr;
    decltype(&::mpv_render_context_create) renderContextCreate = nullptr;
    decltype(&::mpv_render_context_free) renderContextFree = nullptr;
    decltype(&::mpv_render_context_set_update_callback) renderContextSetUpdateCallback = nullptr;
    decltype(&::mpv_render_context_update) renderContextUpdate = nullptr;
    decltype(&::mpv_render_context_get_info) renderContextGetInfo = nullptr;
    decltype(&::mpv_render_context_render) renderContextRender = nullptr;

private:
    MpvLibrary() = default;
    static const MpvLibrary* load();
};
