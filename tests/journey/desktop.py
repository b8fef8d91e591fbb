"""The journey's hands and eyes on the virtual display: real X input through
xdotool, the screen read straight from the X server (the screenshots saved
for the record through ImageMagick's import), and the close request that a
window manager sends when the user closes a window."""
import ctypes
import subprocess
import time


class Failure(Exception):
    pass


def wait_for(predicate, timeout, what):
    """Polls until predicate() returns something true and returns it; fails
    with `what` after `timeout` seconds."""
    started = time.monotonic()
    deadline = started + timeout
    while True:
        value = predicate()
        if value:
            if time.monotonic() - started > 8:
                print("waited %.0f s for %s" % (time.monotonic() - started, what), flush=True)
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out after %g s waiting for %s" % (timeout, what))
        time.sleep(0.15)


def act_until(act, done, timeout, what, attempts=3):
    """Calls act() until done() holds, waiting up to `timeout` seconds after
    each call: a click that the program missed, or that a change right after
    it undid, is made again, as a user would. Fails after `attempts` calls."""
    for attempt in range(attempts):
        if done():
            return
        act()
        try:
            wait_for(done, timeout, what)
            return
        except Failure:
            if attempt == attempts - 1:
                raise


class Screen:
    """One capture of the whole display as RGB pixels, three bytes each."""

    def __init__(self, width, height, pixels):
        self.width, self.height = width, height
        self.pixels = pixels

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def region(self, x, y, w, h):
        rows = []
        for row in range(y, y + h):
            i = (row * self.width + x) * 3
            rows.append(self.pixels[i:i + 3 * w])
        return b"".join(rows)


def region_differs(a, b, minimum_fraction=0.002):
    """Whether two captures of one region differ in more than a sliver of pixels."""
    if len(a) != len(b):
        return True
    changed = sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
    return changed > minimum_fraction * len(a) / 3


class _XImage(ctypes.Structure):
    """The leading fields of Xlib's XImage, those a capture reads."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


def _xlib():
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                               ctypes.POINTER(ctypes.c_uint)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
    x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XGetImage.restype = ctypes.POINTER(_XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
    return x11


class Display:
    """The virtual display. A window manager would have made the window
    manager's atoms, without which the toolkit never learns that the user
    closed a window; the journey makes them and keeps its connection open
    for the whole run, because a server that loses its last client forgets
    its atoms."""

    def __init__(self, env):
        self.env = env
        self.x11 = _xlib()
        self.connection = self.x11.XOpenDisplay(env["DISPLAY"].encode())
        if not self.connection:
            raise Failure("cannot open the display " + env["DISPLAY"])
        for name in (b"WM_PROTOCOLS", b"WM_TAKE_FOCUS", b"WM_DELETE_WINDOW", b"WM_CHANGE_STATE", b"WM_STATE",
                     b"_NET_WM_PING", b"_NET_WM_WINDOW_TYPE", b"_NET_WM_WINDOW_TYPE_NORMAL", b"_NET_WM_STATE",
                     b"_NET_WM_STATE_HIDDEN"):
            self.x11.XInternAtom(self.connection, name, 0)
        self.x11.XSync(self.connection, 0)

    def close(self):
        if self.connection:
            self.x11.XCloseDisplay(self.connection)
            self.connection = None

    def stacking(self):
        """The top-level windows, the bottom one first (as the screen shows them)."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x11.XQueryTree(self.connection, self.x11.XDefaultRootWindow(self.connection),
                                   ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                                   ctypes.byref(count)):
            return []
        order = [children[i] for i in range(count.value)]
        if children:
            self.x11.XFree(children)
        return order

    def is_above(self, window, other):
        """Whether the window lies above the other one, so that the user sees it."""
        order = self.stacking()
        return int(window) in order and int(other) in order and order.index(int(window)) > order.index(int(other))

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, capture_output=True,
                                text=True, timeout=30)
        if check and result.returncode != 0 and result.stderr.strip():
            raise Failure("xdotool %s: %s" % (" ".join(map(str, args)), result.stderr.strip()))
        return result.stdout

    def windows(self, pid):
        """The visible windows of one process: (id, name, x, y, width, height)."""
        found = []
        ids = self.xdotool("search", "--all", "--onlyvisible", "--pid", pid, "--name", ".*", check=False)
        for window in ids.split():
            name = self.xdotool("getwindowname", window, check=False).rstrip("\n")
            geometry = self.xdotool("getwindowgeometry", "--shell", window, check=False)
            values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            try:
                found.append((window, name, int(values["X"]), int(values["Y"]), int(values["WIDTH"]),
                              int(values["HEIGHT"])))
            except (KeyError, ValueError):
                continue  # gone meanwhile
        return found

    def screen(self):
        """The whole display, read straight from the X server. A screenshot
        program that encodes the image and a parse of its file take seconds on
        a busy machine, and a check that compares several pictures of a movie
        a dozen seconds long then sees it end before it has looked."""
        number = self.x11.XDefaultScreen(self.connection)
        width = self.x11.XDisplayWidth(self.connection, number)
        height = self.x11.XDisplayHeight(self.connection, number)
        ZPIXMAP, ALL_PLANES, LSB_FIRST = 2, (1 << 64) - 1, 0
        image = self.x11.XGetImage(self.connection, self.x11.XDefaultRootWindow(self.connection), 0, 0,
                                   width, height, ALL_PLANES, ZPIXMAP)
        if not image:
            raise Failure("the display could not be read")
        try:
            facts = image.contents
            if (facts.bits_per_pixel, facts.byte_order, facts.red_mask, facts.green_mask, facts.blue_mask) != \
                    (32, LSB_FIRST, 0xff0000, 0xff00, 0xff):
                raise Failure("the display's pixels are not 8-bit RGB in 32 bits")
            stride = facts.bytes_per_line
            raw = ctypes.string_at(facts.data, stride * height)
        finally:
            self.x11.XDestroyImage(image)
        if stride != 4 * width:
            raw = b"".join(raw[row * stride:row * stride + 4 * width] for row in range(height))
        # Blue, green, red and a spare byte per pixel, to red, green, blue.
        pixels = bytearray(3 * width * height)
        pixels[0::3] = raw[2::4]
        pixels[1::3] = raw[1::4]
        pixels[2::3] = raw[0::4]
        return Screen(width, height, bytes(pixels))

    def save_screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, capture_output=True, timeout=30)

    def mouse_location(self):
        values = dict(field.split(":", 1) for field in self.xdotool("getmouselocation").split() if ":" in field)
        return int(values["x"]), int(values["y"])

    def click(self, x, y, button=1, repeat=1):
        # xdotool's --sync waits for the pointer to leave where it was: a
        # move to the place it already is waits 15 s for nothing.
        if self.mouse_location() != (x, y):
            self.xdotool("mousemove", "--sync", x, y)
            time.sleep(0.05)
        if repeat > 1:
            self.xdotool("click", "--repeat", repeat, "--delay", 90, button)
        else:
            self.xdotool("click", button)

    def click_in_turn(self, *points):
        """Clicks at each point in turn in one go, as a quick user does: the
        clicks reach the program together however busy the machine is, where
        separate calls let seconds pass between them."""
        arguments, at = [], self.mouse_location()
        for x, y in points:
            if (x, y) != at:
                arguments += ["mousemove", "--sync", x, y, "sleep", "0.05"]
            arguments += ["click", 1]
            at = (x, y)
        self.xdotool(*arguments)

    def key(self, *keys):
        self.xdotool("key", "--delay", 60, *keys)

    def type(self, text):
        self.xdotool("type", "--delay", 25, text)

    def focus(self, window):
        self.xdotool("windowfocus", "--sync", window, check=False)
        time.sleep(0.1)

    def request_close(self, window):
        """Sends WM_DELETE_WINDOW, as a window manager does for the close button."""

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                        ("data", ctypes.c_long * 5), ("rest_of_xevent", ctypes.c_long * 12)]

        event = ClientMessage()
        event.type = 33  # ClientMessage
        event.window = int(window)
        event.message_type = self.x11.XInternAtom(self.connection, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = self.x11.XInternAtom(self.connection, b"WM_DELETE_WINDOW", 0)
        self.x11.XSendEvent(self.connection, int(window), 0, 0, ctypes.byref(event))
        self.x11.XFlush(self.connection)
