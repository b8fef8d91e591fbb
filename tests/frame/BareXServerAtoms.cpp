// Under a bare X server (Xvfb without a window manager) the window-manager
// atoms do not exist yet; the toolkit looks them up without making them and
// then sets window properties named by the missing atom (0), which the
// server answers with a fatal BadAtom. A window manager would have made
// the atoms; here they are made before the toolkit opens the display. The
// connection stays open for the whole run: a server that loses its last
// client forgets its atoms.
#include <X11/Xlib.h>

#include <cstdlib>
#include <initializer_list>

namespace
{
struct BareXServerAtoms
{
    BareXServerAtoms()
    {
        if (std::getenv("DISPLAY") == nullptr || (display = XOpenDisplay(nullptr)) == nullptr)
            return;

        for (const char* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE",
                                 "WM_STATE", "_NET_WM_PING", "_NET_WM_WINDOW_TYPE",
                                 "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
            XInternAtom(display, name, False);
        XSync(display, False);
    }

    ~BareXServerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }

    Display* display = nullptr;
};

const BareXServerAtoms atoms;
} // namespace
