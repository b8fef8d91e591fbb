#!/usr/bin/env python3
"""A user's journey through the installed program.

    test_journey.py --build <build folder> --source <source folder> [--cmake <cmake>]

Installs the build into a temporary prefix, starts the catalog server, runs
the installed program on the display given by DISPLAY (a private one: the
test presses real keys and reads the screen), and acts as a user would, with
real X input: signs in, downloads, plays, sets markers, searches, marks a
favourite, reads pages, changes preferences, backs up and restores, quits and
starts again offline, and meets a server that stops mid-download, a server in
maintenance and a damaged movie. It checks what a user would see: window
titles, pixels of the window, the files on disk and what the server was asked.
Each step leaves a screenshot in <build>/journey/; a failure names the step
and keeps them all."""
import argparse
import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.request
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Display, Failure, act_until, region_differs, wait_for  # noqa: E402
from installation import check_installation  # noqa: E402

EMAIL, PASSWORD, USER_ID = "anna@example.com", "stelle", "1001"
TITLE = "Orvex-Player 1.36"

# The window's layout (source/ui/MainWindowLayout.cpp) for the size and side
# panel written into the preferences before the first start.
WIDTH, HEIGHT, SIDE_PANEL = 1030, 600, 291
MAIN_LEFT = SIDE_PANEL + 7                  # left edge of the main area
MAIN_HEIGHT = HEIGHT - 55                   # above the bottom bar
BAR_Y = MAIN_HEIGHT + 27                    # middle of the bottom bar
CONTROLS_LEFT = 48 + 220                    # movie controls, side panel shown
SLIDER_LEFT = CONTROLS_LEFT + 320
SLIDER_WIDTH = WIDTH - CONTROLS_LEFT - 529
SLIDER_TOP, SLIDER_BOTTOM = BAR_Y - 8, BAR_Y + 8
PLAY_PAUSE_X = CONTROLS_LEFT + 214
PREVIOUS_X, BACK_X, NEXT_X = CONTROLS_LEFT + 138, CONTROLS_LEFT + 176, CONTROLS_LEFT + 291
ADD_MARKER_X = WIDTH - 106
FAVORITE_X = WIDTH - 68
CREDITS_X = WIDTH - 47
SEARCH_X = 100
# Tree rows are 20 pixels high: the four rows of the browser section, then
# the tabs, then "Collapse" (row 0 of the catalog) and the catalog's rows.
HOME_Y, DOWNLOADS_Y, PREFERENCES_Y, MANUAL_Y = 30, 50, 70, 90
TABS_Y, TUTORIALS_X, FAVORITES_X = 131, 60, 233
ICON_X = {"course": 31, "lesson": 55, "chapter": 79}
# The download list fills the main area above its "Clear completed" button.
CLEAR_LEFT, CLEAR_TOP, CLEAR_WIDTH, CLEAR_HEIGHT = MAIN_LEFT + 5, HEIGHT - 85, 120, 25
LIST_BOTTOM = HEIGHT - 110
OPEN_X = {"course": 12, "lesson": 36}       # the triangles that open a row


def row_y(k):
    return 164 + 20 * k


class Journey:
    def __init__(self, args):
        self.args = args
        self.shots = os.environ.get("ORVEX_JOURNEY_SHOTS") or os.path.join(args.build, "journey")
        shutil.rmtree(self.shots, ignore_errors=True)
        os.makedirs(self.shots)
        self.work = tempfile.mkdtemp(prefix="orvex-journey-")
        self.prefix = os.path.join(self.work, "prefix")
        self.home = os.path.join(self.work, "home")
        self.data = os.path.join(self.home, ".local", "share", "Quillora", "Orvex-Player", "test")
        self.movies = os.path.join(self.data, "users", USER_ID)
        self.backup = os.path.join(self.home, "backup")
        self.opened = os.path.join(self.work, "opened.txt")
        self.shot_number = 0
        self.starts = 0
        self.main = None
        self.output = None
        self.step = "set-up"
        self.server = None
        self.port = 0
        self.program = None
        self.display = None
        self.content = None

    # --- the catalog server --------------------------------------------------

    def start_server(self):
        self.server = subprocess.Popen(
            [sys.executable, os.path.join(self.args.source, "tools", "server", "server.py"), "--port",
             str(self.port)], stdout=subprocess.PIPE, text=True)
        first = self.server.stdout.readline().split()
        if len(first) != 2 or first[0] != "PORT":
            raise Failure("the catalog server did not start: %r" % first)
        self.port = int(first[1])

    def stop_server(self):
        if self.server is not None:
            self.server.send_signal(signal.SIGTERM)
            self.server.wait(timeout=30)
            self.server = None

    def call(self, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=data,
                                         method="GET" if data is None else "POST",
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=30) as answer:
            return json.load(answer)

    def requests(self, route=None):
        return [r for r in self.call("/_control/requests")["requests"] if route is None or r["route"] == route]

    def movie(self, movie_id):
        return self.content["movies"][movie_id]

    # --- the program -----------------------------------------------------------

    def environment(self):
        env = dict(os.environ, HOME=self.home, XDG_RUNTIME_DIR=os.path.join(self.home, "run"),
                   ORVEX_AUDIO_OUTPUT="null", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("XDG_DATA_HOME", None)
        env.pop("XDG_CONFIG_HOME", None)
        # Documents open through xdg-open; this one records what was opened.
        env["PATH"] = os.path.join(self.work, "bin") + os.pathsep + env["PATH"]
        return env

    def prepare_home(self):
        os.makedirs(os.path.join(self.home, "run"), mode=0o700)
        os.makedirs(self.data)
        os.makedirs(self.backup)
        with open(os.path.join(self.home, "orvex-testurl.txt"), "w") as f:
            f.write("http://127.0.0.1:%d/\n" % self.port)
        # Only the window's size and the side panel's width, so that the
        # layout is known; everything else is a first start's.
        with open(os.path.join(self.data, "preferences.xml"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
                    '  <VALUE name="editorStartupWidth" val="%d"/>\n'
                    '  <VALUE name="editorStartupHeight" val="%d"/>\n'
                    '  <VALUE name="startupSidebarSize" val="%d"/>\n</PROPERTIES>\n'
                    % (WIDTH, HEIGHT, SIDE_PANEL))
        os.makedirs(os.path.join(self.work, "bin"))
        opener = os.path.join(self.work, "bin", "xdg-open")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' % self.opened)
        os.chmod(opener, 0o755)

    def start_program(self):
        self.starts += 1
        self.output = os.path.join(self.work, "program-%d.txt" % self.starts)
        with open(self.output, "wb") as output:
            self.program = subprocess.Popen([os.path.join(self.prefix, "bin", "Orvex-Player")],
                                            env=self.environment(), cwd=self.home, stdout=output,
                                            stderr=subprocess.STDOUT)
        self.answer_box("Test site", "Return")

    def quit_program(self):
        window = self.main_window()
        self.display.request_close(window[0])
        try:
            self.program.wait(timeout=40)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not quit when its window was closed")
        if self.program.returncode != 0:
            raise Failure("the program ended with status %d" % self.program.returncode)
        self.program = None

    def windows(self):
        if self.program is None or self.program.poll() is not None:
            raise Failure("the program is not running (status %r)" % (self.program and self.program.returncode))
        return self.display.windows(self.program.pid)

    def main_window(self):
        """The main window, found once per start: it keeps its place."""
        if self.program is None or self.program.poll() is not None:
            raise Failure("the program is not running (status %r)" % (self.program and self.program.returncode))
        if self.main is None or self.main[0] != self.program.pid:
            def find():
                for window in self.windows():
                    if window[4] == WIDTH and window[5] == HEIGHT and window[1]:
                        return window
                return None
            self.main = (self.program.pid, wait_for(find, 60, "the main window"))
        return self.main[1]

    def title(self):
        return self.display.xdotool("getwindowname", self.main_window()[0], check=False).rstrip("\n")

    def box(self, name, timeout=30):
        """A box of the program: a window of this name that is not the main window, and that
        lies above the main window, where the user sees it."""
        def find():
            windows = self.windows()
            main = [w for w in windows if (w[4], w[5]) == (WIDTH, HEIGHT)]
            for window in windows:
                if window[1] == name and (window[4], window[5]) != (WIDTH, HEIGHT):
                    if main and not self.display.is_above(window[0], main[0][0]):
                        return None
                    return window
            return None
        return wait_for(find, timeout, "the box %r above the main window" % name)

    def question(self, timeout=30):
        """A question box without a title."""
        def find():
            for window in self.windows():
                if not window[1] and 100 < window[4] < 700 and 50 < window[5] < 500:
                    return window
            return None
        return wait_for(find, timeout, "a question box")

    def closed(self, window):
        """Whether a window of the program is gone."""
        return all(w[0] != window[0] for w in self.windows())

    def answer_box(self, name, *keys):
        window = self.box(name)
        self.display.focus(window[0])
        self.display.key(*keys)
        wait_for(lambda: self.closed(window), 30, "the box %r to close" % name)

    def answer_question(self, key="Return"):
        window = self.question()
        self.shot("question")
        self.display.focus(window[0])
        self.display.key(key)
        wait_for(lambda: self.closed(window), 30, "the question box to close")

    def click_in(self, window, x, y, repeat=1):
        self.display.click(window[2] + x, window[3] + y, repeat=repeat)

    def click(self, x, y, repeat=1):
        """A click at a point of the main window."""
        window = self.main_window()
        self.display.focus(window[0])
        self.click_in(window, x, y, repeat)

    def keys(self, *keys):
        self.display.focus(self.main_window()[0])
        self.display.key(*keys)

    def screen(self):
        return self.display.screen()

    def pixel(self, x, y, screen=None):
        window = self.main_window()
        return (screen or self.screen()).pixel(window[2] + x, window[3] + y)

    def capture(self, x, y, w, h):
        window = self.main_window()
        return self.screen().region(window[2] + x, window[3] + y, w, h)

    def movie_panel(self):
        return self.capture(MAIN_LEFT, 0, WIDTH - MAIN_LEFT, MAIN_HEIGHT)

    def shot(self, name):
        self.shot_number += 1
        path = os.path.join(self.shots, "%02d-%s.png" % (self.shot_number, name))
        self.display.save_screenshot(path)
        return path

    # --- what a user sees ------------------------------------------------------

    def row_has_text(self, k, screen=None):
        screen = screen or self.screen()
        window = self.main_window()
        dark = 0
        for y in range(row_y(k) - 6, row_y(k) + 6):
            for x in range(20, 260, 2):
                r, g, b = screen.pixel(window[2] + x, window[3] + y)
                dark += r + g + b < 330
        return dark > 8

    def row_colour(self, k, screen=None):
        """The background at the right end of a tree row."""
        return self.pixel(270, row_y(k), screen)

    def downloads_view_shown(self, screen=None):
        """Whether the main area shows the download list: its "Clear completed"
        button, a light box in a grey outline with a dark label, standing alone
        in the panel's colour."""
        screen = screen or self.screen()
        right, bottom = CLEAR_LEFT + CLEAR_WIDTH - 1, CLEAR_TOP + CLEAR_HEIGHT - 1
        around = self.pixel(CLEAR_LEFT - 2, CLEAR_TOP + 12, screen)
        margin = [(x, y) for x in range(CLEAR_LEFT - 2, right + 3, 3) for y in (CLEAR_TOP - 2, bottom + 2)] + \
            [(x, y) for x in (CLEAR_LEFT - 2, right + 2) for y in range(CLEAR_TOP, bottom, 3)]
        outline = [(x, y) for x in (CLEAR_LEFT, right) for y in range(CLEAR_TOP + 4, bottom - 3)]
        label = [(x, y) for x in range(CLEAR_LEFT + 10, right - 10) for y in range(CLEAR_TOP + 5, bottom - 4)]
        return all(self.pixel(x, y, screen) == around for x, y in margin) and \
            all(max(self.pixel(x, y, screen)) < 200 for x, y in outline) and \
            sum(sum(self.pixel(x, y, screen)) < 330 for x, y in label) > 40

    def download_entries_shown(self, screen=None):
        """Whether the download list shows an entry: anything but the panel's
        own colour where the entries' titles and bars stand."""
        screen = screen or self.screen()
        background = self.pixel(MAIN_LEFT + 30, LIST_BOTTOM - 10, screen)
        return any(self.pixel(x, y, screen) != background
                   for y in range(4, LIST_BOTTOM - 10, 2) for x in range(MAIN_LEFT + 5, WIDTH - 10, 4))

    def play_button_shown(self):
        """Whether the play/pause button offers "play" (the movie is paused or
        stopped): the triangle fills the button's middle, the pause sign's two
        bars leave it empty."""
        return sum(self.pixel(PLAY_PAUSE_X, BAR_Y)) > 600

    def is_playing(self):
        """The button offers "pause", and three pictures differ each from the
        one before: a movie that plays on, not one that only showed a new
        picture once (a seek, another chapter)."""
        if self.play_button_shown():
            return False
        frames = [self.movie_panel()]
        for _ in range(2):
            time.sleep(0.5)
            frames.append(self.movie_panel())
            if not region_differs(frames[-2], frames[-1]):
                return False
        return True

    def wait_playing(self, what):
        wait_for(self.is_playing, 60, "the frames of %s to change" % what)

    def wait_still(self, what):
        def still():
            first = self.movie_panel()
            time.sleep(0.7)
            return self.play_button_shown() and not region_differs(first, self.movie_panel(), 0.0005)
        wait_for(still, 60, "%s to stand still" % what)

    def pause(self, what):
        """Pauses the movie when it plays, and waits for the picture to stand still."""
        # Right after a seek the movie may not count as playing yet, and the
        # button then plays it on: the user presses it again.
        act_until(lambda: self.click(PLAY_PAUSE_X, BAR_Y), self.play_button_shown, 3,
                  "the play button after the pause")
        self.wait_still(what)

    def triangles(self, y):
        """Centres of the coloured triangles on one line along the position bar."""
        screen = self.screen()
        centres, run = [], []
        for x in range(SLIDER_LEFT - 4, SLIDER_LEFT + SLIDER_WIDTH + 4):
            r, g, b = self.pixel(x, y, screen)
            if max(r, g, b) - min(r, g, b) > 70:
                run.append(x)
            elif run:
                centres.append(sum(run) // len(run))
                run = []
        if run:
            centres.append(sum(run) // len(run))
        return centres

    def info(self, movie_id):
        path = os.path.join(self.movies, movie_id, movie_id + ".xml")
        return ElementTree.parse(path).getroot()

    def markers(self, movie_id):
        return [(m.get("text"), float(m.get("time"))) for m in self.info(movie_id).iter("marker")]

    def movie_file(self, movie_id):
        return os.path.join(self.movies, movie_id, movie_id + ".bin")

    def has_movie(self, movie_id):
        path = self.movie_file(movie_id)
        if not os.path.isfile(path):
            return False
        with open(path, "rb") as f:
            return hashlib.md5(f.read()).hexdigest() == self.movie(movie_id)["md5"]

    def row_level(self, k):
        """The level of row k, from where its title starts: "course", "lesson",
        "chapter", or None for an empty row."""
        window = self.main_window()
        screen = self.screen()
        for level, x in (("course", 45), ("lesson", 69), ("chapter", 93)):
            for dx in range(0, 6):
                for dy in range(-5, 6):
                    r, g, b = screen.pixel(window[2] + x + dx, window[3] + row_y(k) + dy)
                    # Dark grey text, not the coloured icon just left of it.
                    if max(r, g, b) < 120 and max(r, g, b) - min(r, g, b) < 30:
                        return level
        return None

    def open_row(self, level, k, child):
        """Opens the row k unless it is open already (its next row is a child)."""
        # A rebuild of the tree (a finished download, a new catalog) may close
        # the row again just after the click: the user clicks again.
        act_until(lambda: self.click(OPEN_X[level], row_y(k)), lambda: self.row_level(k + 1) == child, 5,
                  "row %d opened" % k)

    def open_first_lesson(self):
        self.open_row("course", 1, "lesson")
        self.open_row("lesson", 2, "chapter")

    def open_second_lesson(self):
        """Opens the first course's second lesson, below the first lesson and its rows when open."""
        self.open_row("course", 1, "lesson")
        k = 5 if self.row_level(3) == "chapter" else 3
        self.open_row("lesson", k, "chapter")
        return k

    def add_marker(self):
        self.click(ADD_MARKER_X, BAR_Y)
        self.answer_box("New marker", "Return")

    # --- the journey -----------------------------------------------------------

    def run(self):
        self.step = "installation"
        check_installation(self.args.cmake, self.args.build, self.prefix)

        self.display = Display(dict(os.environ))
        self.start_server()
        self.content = self.call("/_control/content")
        self.prepare_home()

        for step in (self.first_start, self.downloads, self.playback, self.search, self.favorite, self.pages,
                     self.preferences, self.offline_restart, self.faults):
            self.step = step.__name__
            started = time.monotonic()
            step()
            print("step %s: %.0f s" % (self.step, time.monotonic() - started), flush=True)

    def first_start(self):
        self.start_program()
        login = self.box("Login")
        self.shot("login")
        for password in ("wrong", PASSWORD):
            # The box opens without the keyboard in its e-mail field: a click puts it there.
            self.click_in(login, login[4] // 2, 115)
            self.display.type(EMAIL)
            self.display.key("Tab")
            self.display.type(password)
            self.display.key("Return")
            digest = hashlib.md5(password.encode()).hexdigest()
            wait_for(lambda: any(("password", digest) in map(tuple, r["query"]) for r in self.requests("catalog")),
                     30, "the server to be asked with the typed password")
            if password == "wrong":
                # Asked again, in a new box.
                login = wait_for(lambda: [w for w in self.windows() if w[1] == "Login" and w[0] != login[0]],
                                 30, "the Login box again")[0]
                self.shot("login-again")

        header = ["X-Orvex-Customuseragent", "Orvex-Player v1.36 UID=" + USER_ID]
        wait_for(lambda: any(header in r["headers"] for r in self.requests("home")), 60,
                 "the signed-in home page")
        wait_for(lambda: all(self.row_has_text(k) for k in (1, 2, 3)), 30, "the catalog in the tree")
        if self.title() != TITLE:
            raise Failure("the window is titled %r" % self.title())
        self.shot("signed-in")

    def downloads(self):
        self.call("/_control/requests/clear", {})
        # Slowly enough to watch the progress.
        self.call("/_control/fault", {"route": "movie", "kind": "throttle", "bytes_per_second": 60000})

        # Open "Night Sky Basics" and its first lesson.
        self.open_first_lesson()
        wait_for(lambda: all(self.row_has_text(k) for k in (3, 4, 5)), 20, "the first lesson's chapters")
        self.shot("lesson-open")

        # The first chapter's icon downloads it; the download list shows it.
        self.click(ICON_X["chapter"], row_y(3))
        bar_y, left, right = 47, MAIN_LEFT + 30, WIDTH - 60

        def partly_filled():
            screen = self.screen()
            return self.pixel(left, bar_y, screen) != self.pixel(right, bar_y, screen) and \
                self.pixel(left, bar_y, screen)
        filled = wait_for(partly_filled, 30, "a download in progress")
        self.shot("download-progress")
        wait_for(lambda: self.has_movie("astro-1-1-en"), 60, "the first chapter on disk")

        # The second lesson's icon downloads its missing chapters, after a question.
        self.click(ICON_X["lesson"], row_y(5))
        self.answer_question()
        for movie_id in ("astro-2-1-en", "astro-2-2-en"):
            wait_for(lambda: self.has_movie(movie_id), 60, movie_id + " on disk")

        def all_complete():
            screen = self.screen()
            return all(self.pixel(x, bar_y + 60 * i, screen) == filled for i in range(3) for x in (left, right))
        wait_for(all_complete, 20, "three completed entries in the download list")
        self.shot("downloads-complete")
        self.call("/_control/faults/clear", {})

        asked = [r["target"] for r in self.requests("movie")]
        for movie_id in ("astro-1-1-en", "astro-2-1-en", "astro-2-2-en"):
            if asked.count(movie_id) != 1:
                raise Failure("the server was asked for %s %d times" % (movie_id, asked.count(movie_id)))

    def playback(self):
        # Open the second lesson; double-click its first chapter.
        if self.open_second_lesson() != 5:
            raise Failure("the first lesson closed by itself")
        self.click(200, row_y(6), repeat=2)
        wait_for(lambda: self.title() == "Night Sky Basics, 2.1 - Venus and Jupiter", 30,
                 "the chapter's title on the window")
        self.wait_playing("the chapter")
        self.shot("playing")

        # Pause; the picture stands still.
        self.pause("the paused movie")

        # Seek by clicking the position bar at 15 %: a marker there records the
        # position. (Early in the movie: clicking the marker later plays from
        # there, and the movie must not reach its end meanwhile.)
        duration = self.movie("astro-2-1-en")["duration"]
        target = 0.15 * duration
        self.click(SLIDER_LEFT + 8 + int(0.15 * (SLIDER_WIDTH - 16)), BAR_Y)
        self.wait_still("the movie after the seek")
        self.shot("seek")
        self.add_marker()
        markers = wait_for(lambda: self.markers("astro-2-1-en"), 30, "the new marker in the info file")
        if len(markers) != 1 or abs(markers[0][1] - target) > 1.0:
            raise Failure("after a seek to %.1f s the marker is %r" % (target, markers))

        # The marker is a triangle under the bar; a double click renames it
        # (its first click plays from the marker).
        found = wait_for(lambda: self.triangles(SLIDER_BOTTOM + 5), 30, "the marker under the position bar")
        self.click(found[0], SLIDER_BOTTOM + 5, repeat=2)
        rename = self.box("Rename marker")
        self.click_in(rename, rename[4] // 2, 106)
        self.display.key("ctrl+a")
        self.display.type("Planets soon")
        self.shot("rename-marker")
        self.display.key("Return")
        try:
            wait_for(lambda: [m[0] for m in self.markers("astro-2-1-en")] == ["Planets soon"], 30,
                     "the renamed marker in the info file")
        except Failure as error:
            raise Failure("%s; the markers are %r" % (error, self.markers("astro-2-1-en")))

        # Back to the start; playing from there, the next chapter follows and plays.
        self.pause("the chapter after the marker was clicked")
        self.click(BACK_X, BAR_Y)
        self.click(PLAY_PAUSE_X, BAR_Y)
        self.wait_playing("the chapter from the start")
        self.click(NEXT_X, BAR_Y)
        wait_for(lambda: self.title() == "Night Sky Basics, 2.2 - Saturn's rings", 30, "the next chapter")
        self.wait_playing("the next chapter")
        self.pause("the next chapter")

    def search(self):
        self.click(SEARCH_X, BAR_Y)
        self.display.type("Jupiter")
        self.display.key("Return")

        def highlighted(k, screen):
            r, g, b = self.row_colour(k, screen)
            return g > r + 15 and g > b + 15
        # The chapter itself (row 6) is the selected row, drawn as such.
        expected = {1: True, 2: False, 3: False, 4: False, 5: True, 7: False, 8: False, 9: False}

        def rows_as_expected():
            screen = self.screen()
            return all(highlighted(k, screen) == hit for k, hit in expected.items())
        wait_for(rows_as_expected, 20, "the course, lesson and chapter with the word highlighted in the tree")

        # The chapter that speaks the word shows one hit on its position bar.
        self.click(200, row_y(6), repeat=2)
        wait_for(lambda: self.title().startswith("Night Sky Basics, 2.1"), 30, "the chapter with the hit")
        hits = wait_for(lambda: self.triangles(SLIDER_TOP - 5), 30, "the hit above the position bar")
        if len(hits) != 1:
            raise Failure("%d hits on the position bar, one expected" % len(hits))
        self.pause("the chapter with the hit")
        self.shot("search-hit")

        # A click on the hit plays from a little before the word is spoken: three
        # seconds before the transcript's time mark that the word follows.
        spoken = next(s["start"] for s in self.movie("astro-2-1-en")["sentences"] if "Jupiter" in s["text"])
        hit_time = max(int(spoken) - 3.0, 0.0)
        self.click(BACK_X, BAR_Y)  # back to the start first, so that the jump is a jump
        self.wait_still("the movie at its start")
        at_start = self.movie_panel()
        # The pause follows the click on the hit at once, so the position then
        # is where the jump landed, not where the movie had played on to by the
        # time a busy machine showed it playing.
        window = self.main_window()
        self.display.focus(window[0])
        self.display.click_in_turn((window[2] + hits[0], window[3] + SLIDER_TOP - 5),
                                   (window[2] + PLAY_PAUSE_X, window[3] + BAR_Y))
        wait_for(lambda: self.play_button_shown() and region_differs(at_start, self.movie_panel()), 30,
                 "the movie paused away from its start after the jump")
        self.wait_still("the movie after the jump")
        self.add_marker()
        markers = wait_for(lambda: (lambda m: m if len(m) == 2 else None)(self.markers("astro-2-1-en")), 30,
                           "a marker after the jump")
        landed = next(m[1] for m in markers if m[0] != "Planets soon")
        if not hit_time - 0.5 <= landed <= hit_time + 2.5:
            raise Failure("the jump to the hit at %.1f s (the word at %.1f s) landed at %.1f s"
                          % (hit_time, spoken, landed))

    def favorite(self):
        self.click(FAVORITE_X, BAR_Y)
        wait_for(lambda: self.info("astro-2-1-en").get("favorite") == "1", 10, "the favourite in the info file")
        self.click(FAVORITES_X, TABS_Y)

        # Only the course, the lesson and the favourite chapter are listed.
        def favorites_listed():
            screen = self.screen()
            return [self.row_has_text(k, screen) for k in range(1, 6)] == [True, True, True, False, False]
        wait_for(favorites_listed, 20, "the FAVORITES tab listing one chapter")
        r, g, b = self.pixel(12, row_y(3))
        if not (r > 150 and g < 110 and b < 110):
            raise Failure("no heart in front of the favourite chapter (%r)" % ((r, g, b),))
        self.shot("favorites")
        self.click(TUTORIALS_X, TABS_Y)

    def pages(self):
        self.call("/_control/requests/clear", {})
        header = ["X-Orvex-Customuseragent", "Orvex-Player v1.36 UID=" + USER_ID]

        # The home page, and a course page reached through its link.
        self.click(100, HOME_Y)
        wait_for(lambda: any(header in r["headers"] for r in self.requests("home")), 30, "the home page")

        def link():
            screen = self.screen()
            for x in range(596, 720, 2):
                for y in range(230, 246, 2):
                    r, g, b = self.pixel(x, y, screen)
                    if b > r + 80 and b > g + 80:
                        return (x, y)
            return None
        link_at = wait_for(link, 30, "the course link on the home page")
        self.shot("home-page")
        self.click(*link_at)
        wait_for(lambda: any(header in r["headers"] for r in self.requests("course")), 30,
                 "the course page with the program's header")
        self.shot("course-page")

        # A course row shows the cover; the credits button the credits.
        self.click(100, row_y(1))
        cover = wait_for(lambda: (lambda c: c if region_differs(c, bytes(len(c))) else None)(self.movie_panel()),
                         20, "the cover")
        self.shot("cover")
        self.click(CREDITS_X, BAR_Y)
        wait_for(lambda: region_differs(cover, self.movie_panel(), 0.05), 20, "the credits")
        self.shot("credits")

        # The manual of the courses language, from the installed data folder.
        self.click(100, MANUAL_Y)
        manual = os.path.join(self.prefix, "share", "orvex-player", "Orvex-Player Manual.pdf")
        wait_for(lambda: os.path.isfile(self.opened) and manual in open(self.opened).read(), 20,
                 "the manual opened")

    def preferences(self):
        self.click(100, PREFERENCES_Y)
        downloaded = ["astro-1-1-en", "astro-2-1-en", "astro-2-2-en"]
        markers = self.markers("astro-2-1-en")

        # Back up the course, removing its chapters from this computer.
        self.click(MAIN_LEFT + 130, 237)
        backup = self.box("Backup")
        self.click_in(backup, 60, 113)
        self.choose_folder(backup, self.backup)
        self.click_in(backup, 207, backup[5] - 24)
        self.answer_question()
        wait_for(lambda: not any(os.path.exists(self.movie_file(m)) for m in downloaded), 30,
                 "the chapters removed from this computer")
        for movie_id in downloaded:
            if not os.path.isfile(os.path.join(self.backup, movie_id + ".bin")):
                raise Failure(movie_id + " is not in the backup folder")
        self.shot("backed-up")

        # Restore them.
        self.click(MAIN_LEFT + 345, 237)
        restore = self.box("Restore from backup")
        self.choose_folder(restore, self.backup)
        self.click_in(restore, 207, restore[5] - 24)
        wait_for(lambda: all(self.has_movie(m) for m in downloaded), 30, "the chapters restored")
        if self.markers("astro-2-1-en") != markers:
            raise Failure("the restored chapter's markers are %r" % self.markers("astro-2-1-en"))

        # The courses language: the catalog is fetched again in Italian, then in English.
        for choice, lang, title in ((11, "it", "Il cielo notturno"), (33, "en", "Night Sky Basics")):
            self.call("/_control/requests/clear", {})
            self.click(MAIN_LEFT + 345, 55)
            menu = self.box("menu")
            self.choose_in_menu(menu, 50, choice)
            wait_for(lambda: any(["lang", lang] in r["query"] for r in self.requests("catalog")), 30,
                     "the catalog in %s" % lang)
            wait_for(lambda: self.row_has_text(1), 30, "the tree in %s" % lang)
            self.shot("language-" + lang)

    def choose_in_menu(self, menu, x, y):
        """Clicks an item of an open pop-up menu. A click is now and then not
        taken (the toolkit ignores clicks in a menu's first 250 ms) and the
        menu stays open: the user clicks again."""
        act_until(lambda: self.click_in(menu, x, y), lambda: self.closed(menu), 5, "the menu to close")

    def choose_folder(self, box, folder):
        """The box's folder button opens the toolkit's folder chooser; a path typed into it is chosen."""
        self.click_in(box, 428, box[5] - 71)
        chooser = self.box("Choose a new directory")
        self.click_in(chooser, 324, chooser[5] - 63)
        self.display.type(folder)
        self.click_in(chooser, 545, chooser[5] - 24)
        wait_for(lambda: self.closed(chooser), 20, "the folder chooser to close")

    def offline_restart(self):
        self.quit_program()
        self.stop_server()
        self.start_program()

        # No server: the catalog comes from the local copy, with everything kept.
        wait_for(lambda: all(self.row_has_text(k) for k in (1, 2, 3)), 60, "the tree from the local copy")
        self.shot("offline-start")
        self.click(FAVORITES_X, TABS_Y)
        self.open_row("course", 1, "lesson")
        self.open_row("lesson", 2, "chapter")
        wait_for(lambda: [self.row_has_text(k) for k in range(1, 6)] == [True, True, True, False, False], 20,
                 "the favourite kept")
        self.click(200, row_y(3), repeat=2)
        wait_for(lambda: self.title().startswith("Night Sky Basics, 2.1"), 30, "the favourite chapter")
        self.wait_playing("the favourite chapter offline")
        self.pause("the favourite chapter")
        if [m[0] for m in self.markers("astro-2-1-en")] != ["Planets soon", "Marker 2"]:
            raise Failure("the markers after the restart are %r" % self.markers("astro-2-1-en"))
        # Both markers lie a moment apart: their triangles may make one mark.
        wait_for(lambda: self.triangles(SLIDER_BOTTOM + 5), 30, "the markers on the position bar")
        self.shot("offline-playing")
        self.click(TUTORIALS_X, TABS_Y)

    def faults(self):
        self.quit_program()
        self.start_server()
        stalled = "astro-1-2-en"
        self.call("/_control/fault", {"route": "movie", "target": stalled, "kind": "stall",
                                      "after_bytes": 40000, "seconds": 120})
        self.start_program()
        wait_for(lambda: all(self.row_has_text(k) for k in (1, 2, 3)), 60, "the tree")

        # The server stops in the middle of a download: the entry fails, nothing is left.
        self.open_first_lesson()
        self.click(ICON_X["chapter"], row_y(4))
        wait_for(lambda: [r for r in self.requests("movie") if r["target"] == stalled], 30,
                 "the stalled download to start")
        self.stop_server()
        # The entry stays listed and tries again; nothing appears under the movie's own name.
        time.sleep(3)
        if os.path.exists(self.movie_file(stalled)):
            raise Failure("a movie file appeared for the broken download")
        self.shot("download-broken")
        self.quit_program()
        folder = os.path.dirname(self.movie_file(stalled))

        # The server in maintenance: the local copy; the next start has no trace of the failed download.
        self.start_server()
        self.call("/_control/fault", {"route": "catalog", "kind": "maintenance"})
        self.start_program()
        wait_for(lambda: all(self.row_has_text(k) for k in (1, 2, 3)), 60, "the tree from the local copy")
        if not any(r["fault"] for r in self.requests("catalog")):
            raise Failure("the server was not asked for the catalog")
        self.click(100, DOWNLOADS_Y)
        wait_for(self.downloads_view_shown, 20, "the download list")
        if self.download_entries_shown():
            raise Failure("the download list is not empty after the restart")
        leftovers = os.listdir(folder) if os.path.isdir(folder) else []
        if leftovers:
            raise Failure("the broken download left %s behind after the restart" % leftovers)
        self.shot("maintenance-start")

        # A damaged movie file gives its box; the window keeps working.
        damaged = "astro-2-2-en"
        with open(self.movie_file(damaged), "r+b") as f:
            size = os.path.getsize(self.movie_file(damaged))
            f.write(bytes((i * 7 + 13) % 256 for i in range(size)))
        k = self.open_second_lesson()
        self.click(200, row_y(k + 2), repeat=2)
        self.box("Error")
        self.shot("damaged-movie")
        self.answer_box("Error", "Return")
        self.click(200, row_y(k + 1), repeat=2)
        wait_for(lambda: self.title().startswith("Night Sky Basics, 2.1"), 30, "another chapter after the box")
        self.wait_playing("another chapter after the damaged one")
        self.pause("the other chapter")
        self.quit_program()

        # Back to normal: the chapter that failed downloads whole.
        self.call("/_control/faults/clear", {})
        self.start_program()
        wait_for(lambda: all(self.row_has_text(k) for k in (1, 2, 3)), 60, "the tree")
        self.open_first_lesson()
        self.click(ICON_X["chapter"], row_y(4))
        wait_for(lambda: self.has_movie(stalled), 60, "the chapter downloaded again")
        self.shot("downloaded-again")
        self.quit_program()

    # --- the end ------------------------------------------------------------------

    def dump_threads(self):
        """What every thread of a program that failed a step was doing, when gdb is at hand."""
        gdb = shutil.which("gdb")
        if gdb is None or self.program is None or self.program.poll() is not None:
            return
        result = subprocess.run([gdb, "-p", str(self.program.pid), "-batch", "-nx", "-ex", "thread apply all bt 25"],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace",
                                timeout=120, check=False)
        print("the program's threads at the failure:\n" + result.stdout[-20000:])

    def finish(self, failed):
        if failed:
            self.dump_threads()
        if self.program is not None and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        if failed and self.output is not None and os.path.isfile(self.output):
            with open(self.output, errors="replace") as f:
                print("the program's last output:\n" + f.read()[-3000:])
        self.stop_server()
        if self.display is not None:
            self.display.close()
        if failed and os.environ.get("ORVEX_JOURNEY_KEEP"):
            print("kept:", self.work)
        else:
            shutil.rmtree(self.work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--cmake", default="cmake")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("no display: run through the project's test command")
        return 1

    journey = Journey(args)
    started = time.monotonic()
    failed = True
    try:
        journey.run()
        failed = False
    except Exception as error:  # every failure is reported with its step and screenshot
        if journey.display is not None:
            print("screenshot of the failure:", journey.shot("FAILED-" + journey.step))
        print("FAIL in step %s: %s" % (journey.step, error))
        if not isinstance(error, Failure):
            traceback.print_exc()
    finally:
        journey.finish(failed)
    print("journey %s in %.0f s; screenshots in %s" % ("failed" if failed else "passed",
                                                       time.monotonic() - started, journey.shots))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
