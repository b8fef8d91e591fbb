#include "platform/MpvLibrary.h"

#include <dlfcn.h>

#ifndef ORVEX_LIBMPV_NAME
#define ORVEX_LIBMPV_NAME "libmpv.so.2"
#endif

namespace
{
template <typename Function> bool find(Function& function, const char* name)
{
    // The global scope, in the order the dynamic linker searches it: the
    // program first, then the libraries, libmpv among them.
    function = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
    return function != nullptr;
}
} // namespace

const MpvLibrary* MpvLibrary::get()
{
    static const MpvLibrary* const loaded = load();
    return loaded;
}

const MpvLibrary* MpvLibrary::load()
{
    // Global, so that the functions are found in the global scope; never
    // closed, as a program linked against it would keep it.
    if (dlopen(ORVEX_LIBMPV_NAME, RTLD_LAZY | RTLD_GLOBAL) == nullptr)
        return nullptr;

    static MpvLibrary library;
    auto& l = library;
    const auto complete =
        find(l.create, "mpv_create") && find(l.initialize, "mpv_initialize") &&
        find(l.terminateDestroy, "mpv_terminate_destroy") &&
        find(l.setOptionString, "mpv_set_option_string") &&
        find(l.requestLogMessages, "mpv_request_log_messages") &&
        find(l.observeProperty, "mpv_observe_property") &&
        find(l.setWakeupCallback, "mpv_set_wakeup_callback") && find(l.waitEvent, "mpv_wait_event") &&
        find(l.commandAsync, "mpv_command_async") && find(l.setPropertyAsync, "mpv_set_property_async") &&
        find(l.getPropertyAsync, "mpv_get_property_async") && find(l.errorString, "mpv_error_string") &&
        find(l.getTimeUs, "mpv_get_time_us") && find(l.streamCbAddRo, "mpv_stream_cb_add_ro") &&
        find(l.renderContextCreate, "mpv_render_context_create") &&
        find(l.renderContextFree, "mpv_render_context_free") &&
        find(l.renderContextSetUpdateCallback, "mpv_render_context_set_update_callback") &&
        find(l.renderContextUpdate, "mpv_render_context_update") &&
        find(l.renderContextGetInfo, "mpv_render_context_get_info") &&
        find(l.renderContextRender, "mpv_render_context_render");

    return complete ? &library : nullptr;
}
