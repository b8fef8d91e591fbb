#pragma once

// Keeps a resizable window's size limits in the hints that the window
// manager reads when it places the window and whenever they change
// (WM_NORMAL_HINTS on X11), and keeps the user's resizing within.
//
// The toolkit's X11 peer announces the limits of a window's constrainer,
// but writes the hints whole again, with the window's position and size
// alone, each time it sets the window's bounds: at a new size or place, at
// full screen, and at its first paint after it has let go of its picture of
// the window (which it does after three seconds without a paint). Only a
// report of a changed geometry from the X server makes it announce the
// limits again, and none comes when the geometry stays as it was: the limits
// are soon gone for good. So every write of the hints by the toolkit is made
// to carry them.
class WindowSizeHints
{
public:
    // From now on every write of a window's size hints by the toolkit
    // carries the minimum and maximum of the window's constrainer, for each
    // window that the user may resize through the desktop's own frame (the
    // toolkit fixes the size of the others itself). Once per process is
    // enough; later calls change nothing. Only on X11, once the toolkit has
    // opened the display.
    static void keepLimitsAnnounced();
};
