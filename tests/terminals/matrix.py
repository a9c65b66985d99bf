#!/usr/bin/env python3
"""The terminal matrix: appgen and loader in the terminal emulators people
use, each under its own virtual X server, driven with real key events and
checked cell by cell from screenshots; xterm.js (headless, from node) beside
them, checked from its buffer.

Every emulator sets TERM and COLORTERM as it does for its users, and opens
with its own defaults (a fresh home directory) except for the window size,
which each run sets: the intro in 80x24 (where most emulators open), appgen
in 80x25 and in 80x24 (where it asks for a row more); and the font, which
the test chooses, so that what else is installed changes nothing. EMULATORS
below is the one list of the emulators (install-terminal-deps.sh installs
their packages from it).

  matrix.py --build build/release [--only NAME...] [--jobs N] [--out DIR]

Writes DIR/report.md (the table and the faults found), DIR/results.json and,
for every screen that was not right, the screenshot beside the list of wrong
cells. Exits non-zero when a run went wrong."""

import argparse
import concurrent.futures
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import screen_check  # noqa: E402
import screenshot  # noqa: E402
from screen_check import Expected  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
KEY_SCRIPT = os.path.join(HERE, "typical_application.keys")
IN_EMULATOR = os.path.join(HERE, "in_emulator.sh")

STEP_TIMEOUT = 60
# After keys, the program has drawn its answer well within this time; a
# screen that is not right yet is looked at again a few times.
SETTLE_SECONDS = 0.6
RETRIES = 4


class Emulator:
    def __init__(self, name, package, command, optional=False, note="", known=None, files=None,
                 fit=False):
        self.name = name
        self.package = package
        self.command = command  # (columns, rows, argv) -> the emulator's command line
        self.optional = optional
        self.note = note
        # Files written into the emulator's fresh home directory before it
        # starts (its settings): {path in home: text}.
        self.files = files or {}
        # The emulator takes no size in cells: the matrix resizes its window
        # until the terminal has the size asked for.
        self.fit = fit
        # Runs ("appgen-80x24") in which the emulator itself is wrong, with the
        # evidence: their wrong cells are reported, and fail nothing.
        self.known = known or {}

    def slug(self):
        return "".join(c if c.isalnum() else "-" for c in self.name).strip("-")


QTERMINAL_SETTINGS = """[General]
AskOnExit=false
fontFamily=DejaVu Sans Mono
fontSize=12
MenuVisible=false
HideTabBarWithOneTab=true
ScrollbarPosition=0
SavePosOnExit=false
SaveSizeOnExit=false
showTerminalSizeHint=false
highlightCurrentTerminal=false
TerminalMargin=0
[MainWindow]
pos=@Point(0 0)
size=@Size(800 500)
"""


LXTERMINAL_SETTINGS = """[general]
fontname=DejaVu Sans Mono 12
hidescrollbar=true
hidemenubar=true
hideclosebutton=true
disallowbold=false
"""


def geometry(columns, rows):
    return "%dx%d" % (columns, rows)


def private_name(argv):
    """A name for a multiplexer's server that no other run shares: runs go
    on at once, each with its own."""
    return "matrix-%08x" % zlib.crc32(" ".join(argv).encode())


def in_tmux(columns, rows, argv):
    # The settings of the home directory (the emulator's files), a server of
    # the run's own; the pane's command is one shell word list.
    return ["xterm", "-geometry", geometry(columns, rows), "-e", "tmux", "-L",
            private_name(argv), "-f", ".tmux.conf", "new-session", " ".join(argv)]


EMULATORS = [
    Emulator("xterm", "xterm",
             lambda c, r, argv: ["xterm", "-geometry", geometry(c, r), "-e"] + argv),
    Emulator("xterm, allowWindowOps", "xterm",
             lambda c, r, argv: ["xterm", "-xrm", "XTerm*allowWindowOps: true", "-geometry",
                                 geometry(c, r), "-e"] + argv,
             note="xterm with window operations allowed (off by default)"),
    Emulator("rxvt-unicode", "rxvt-unicode",
             lambda c, r, argv: ["urxvt", "-geometry", geometry(c, r), "-e"] + argv),
    # st asks for Liberation Mono, whose block elements it draws with gaps:
    # the font it falls back to where that is not installed.
    Emulator("st", "stterm",
             lambda c, r, argv: ["st", "-f", "DejaVu Sans Mono:pixelsize=12:antialias=true:"
                                 "autohint=true", "-g", geometry(c, r), "-e"] + argv),
    Emulator("kitty", "kitty",
             lambda c, r, argv: ["kitty", "-o", "initial_window_width=%dc" % c, "-o",
                                 "initial_window_height=%dc" % r, "-o",
                                 "remember_window_size=no", "-o",
                                 # kitty stops blinking after 15 s without a
                                 # key: the style before and after the intro
                                 # would differ by that alone.
                                 "cursor_stop_blinking_after=0"] + argv),
    Emulator("alacritty", "alacritty",
             lambda c, r, argv: ["alacritty", "-o", "window.dimensions.columns=%d" % c, "-o",
                                 "window.dimensions.lines=%d" % r, "-e"] + argv),
    Emulator("mlterm", "mlterm", lambda c, r, argv: ["mlterm", "-g", geometry(c, r), "-e"] + argv),
    Emulator("xfce4-terminal (VTE)", "xfce4-terminal",
             lambda c, r, argv: ["xfce4-terminal", "--disable-server",
                                 "--geometry=" + geometry(c, r), "-x"] + argv),
    # qterminal takes no size or font on its command line: its settings
    # file gives the font and leaves out the menu, tab and scroll bars, and
    # the matrix sizes the window.
    Emulator("qterminal", "qterminal",
             lambda c, r, argv: ["qterminal", "-e", " ".join(argv)],
             files={".config/qterminal.org/qterminal.ini": QTERMINAL_SETTINGS}, fit=True),
    Emulator("lxterminal (VTE)", "lxterminal",
             lambda c, r, argv: ["lxterminal", "--no-remote", "--geometry=" + geometry(c, r),
                                 "-e", " ".join(argv)],
             files={".config/lxterminal/lxterminal.conf": LXTERMINAL_SETTINGS}),
    Emulator("zutty", "zutty",
             lambda c, r, argv: ["zutty", "-font", "9x18", "-geometry", geometry(c, r), "-e"] +
             argv),
    Emulator("pterm", "pterm",
             lambda c, r, argv: ["pterm", "-fn", "client:DejaVu Sans Mono 12", "-geometry",
                                 geometry(c, r), "-e"] + argv),
    # Multiplexers inside xterm, as their users run them: tmux with its
    # status line (an 80x24 window gives an 80x23 pane), under both the
    # TERM tmux recommends and the one most configurations still set; GNU
    # screen with its own.
    Emulator("tmux in xterm (tmux-256color)", "tmux",
             lambda c, r, argv: in_tmux(c, r, argv),
             files={".tmux.conf": "set -g default-terminal tmux-256color\n"}),
    Emulator("tmux in xterm (screen-256color)", "tmux",
             lambda c, r, argv: in_tmux(c, r, argv),
             files={".tmux.conf": "set -g default-terminal screen-256color\n"}),
    Emulator("GNU screen in xterm", "screen",
             lambda c, r, argv: ["xterm", "-geometry", geometry(c, r), "-e", "screen", "-S",
                                 private_name(argv), "-c", "screenrc"] + argv,
             files={"screenrc": "startup_message off\nterm screen-256color\n"}),
    Emulator("konsole", "konsole",
             lambda c, r, argv: ["konsole", "--nofork", "-p", "TerminalColumns=%d" % c, "-p",
                                 "TerminalRows=%d" % r, "-e"] + argv,
             optional=True, note="started without a session bus",
             known={"appgen-80x24": "konsole grows its window for the 25th row but draws its "
                                    "cells 18 px higher, the top row under its own tool bar "
                                    "(screenshots personal.png, menu.png)"}),
]

# (program, columns, rows): the window each run opens with.
RUNS = [("loader", 80, 24), ("appgen", 80, 25), ("appgen", 80, 24)]

# What xdotool calls the keys of the key script.
XDOTOOL_KEYS = {
    "Enter": "Return", "Tab": "Tab", "ShiftTab": "shift+Tab", "Up": "Up", "Down": "Down",
    "Left": "Left", "Right": "Right", "Insert": "Insert", "Delete": "Delete",
    "Backspace": "BackSpace", "CtrlX": "ctrl+x", "x": "x",
}

# The environment a user's desktop would not pass on to a new terminal.
TERMINAL_VARIABLES = ["TERM", "COLORTERM", "TERM_PROGRAM", "TERM_PROGRAM_VERSION", "VTE_VERSION",
                      "KITTY_WINDOW_ID", "KITTY_PID", "ALACRITTY_SOCKET", "ALACRITTY_LOG",
                      "WINDOWID", "TMUX", "TMUX_PANE", "STY", "KONSOLE_VERSION",
                      "KONSOLE_DBUS_SESSION", "DBUS_SESSION_BUS_ADDRESS", "LINES", "COLUMNS",
                      "SESSION_MANAGER", "XDG_RUNTIME_DIR"]


def read_key_script(path):
    """Steps: ("type", text), ("keys", [names]) or ("check", name)."""
    steps = []
    with open(path) as script:
        for line in script:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            verb, _, rest = line.partition(" ")
            if verb == "type":
                steps.append(("type", rest))
            elif verb == "key":
                steps.append(("keys", rest.split()))
            elif verb == "check":
                steps.append(("check", rest))
            else:
                raise ValueError("unknown step " + verb)
    return steps


def key_kinds(steps):
    """For each checkpoint, the kinds of key used since the last one."""
    kinds = {}
    since = set()
    for verb, value in steps:
        if verb == "type":
            since.add("text")
        elif verb == "keys":
            since.update(value)
        else:
            kinds[value] = set(since)
            since = set()
    return kinds


def package_version(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                            capture_output=True, text=True)
    return result.stdout.strip() or "?"


# The calibration screen.

ANSI_ROW, TRUECOLOUR_ROW, CUBE_ROW, SIXTEEN_ROW = 2, 4, 6, 8
BLANK_CELL = (79, 12)  # never drawn on in calibration, in the window's default background


def swatch_column(index):
    return 1 + 3 * index


def calibration_bytes(colours):
    """Swatches of two cells: the 16 ANSI colours, and for every colour the
    programs use, its truecolour, 256-colour and 16-colour forms."""
    out = []

    def swatch(row, index, parameters):
        out.append("\033[%d;%dH\033[0;%sm  \033[0m" % (row + 1, swatch_column(index) + 1,
                                                      parameters))

    for index in range(16):
        swatch(ANSI_ROW, index, str(40 + index) if index < 8 else str(100 + index - 8))
    for index, (rgb, forms) in enumerate(colours):
        swatch(TRUECOLOUR_ROW, index, "48;2;%d;%d;%d" % screen_check.channels(rgb))
        swatch(CUBE_ROW, index, "48;5;%d" % forms["c256"])
        sixteen = forms["c16"]
        swatch(SIXTEEN_ROW, index, str(40 + sixteen) if sixteen < 8 else str(100 + sixteen - 8))
    return "".join(out).encode()


class Calibration:
    def __init__(self, grid, image, colours, columns, rows):
        self.grid = grid
        self.ansi = [screen_check.sample(image, grid, swatch_column(i), ANSI_ROW)
                     for i in range(16)]
        self.truecolour = {}
        self.cube = {}
        self.sixteen = {}
        for index, (rgb, forms) in enumerate(colours):
            self.truecolour[rgb] = screen_check.sample(image, grid, swatch_column(index),
                                                       TRUECOLOUR_ROW)
            self.cube[forms["c256"]] = screen_check.sample(image, grid, swatch_column(index),
                                                           CUBE_ROW)
            self.sixteen[forms["c16"]] = screen_check.sample(image, grid, swatch_column(index),
                                                             SIXTEEN_ROW)
        self.default_background = screen_check.sample(image, grid, *BLANK_CELL)
        self.default_foreground = None  # from the markers

    def palette_summary(self):
        return {"ansi": [screen_check.rgb_text(c) for c in self.ansi],
                "cube": {str(k): screen_check.rgb_text(v) for k, v in sorted(self.cube.items())},
                "default": [screen_check.rgb_text(self.default_foreground or 0),
                            screen_check.rgb_text(self.default_background)]}


class Failure(Exception):
    pass


class Run:
    """One program in one emulator: a virtual X server, the emulator, the
    in-emulator script, and the checks."""

    def __init__(self, emulator, program, columns, rows, build, expected, out):
        self.emulator = emulator
        self.program = program
        self.columns = columns
        self.rows = rows
        self.build = build
        self.expected = expected
        self.colours = sorted((int(k), v) for k, v in expected["colours"].items())
        self.colour_forms = {int(k): v for k, v in expected["colours"].items()}
        self.name = "%s %dx%d" % (program, columns, rows)
        self.out = os.path.join(out, emulator.slug(), "%s-%dx%d" % (program, columns, rows))
        self.result = {"emulator": emulator.name, "program": program,
                       "window": geometry(columns, rows), "checks": [], "problems": [],
                       "notes": []}
        self.began = time.time()
        self.xvfb = None
        self.process = None
        self.display = None
        self.window = None
        self.tty = None

    # Processes.

    def start_x(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten",
             "tcp", "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        number = b""
        deadline = time.time() + 20
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            raise Failure("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def environment(self, home):
        env = {k: v for k, v in os.environ.items() if k not in TERMINAL_VARIABLES}
        env.update({"DISPLAY": self.display, "HOME": home, "LANG": "C.UTF-8",
                    "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                    "XDG_CACHE_HOME": os.path.join(home, ".cache"),
                    "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
                    "XDG_RUNTIME_DIR": os.path.join(home, "runtime")})
        env.pop("LC_ALL", None)
        return env

    def start_emulator(self):
        home = os.path.join(self.out, "home")
        os.makedirs(os.path.join(home, "runtime"), mode=0o700)
        program = os.path.join(self.build, self.program, self.program)
        report = os.path.join(self.build, "tests", "terminals", "terminal_report")
        for path, text in self.emulator.files.items():
            os.makedirs(os.path.dirname(os.path.join(home, path)), exist_ok=True)
            with open(os.path.join(home, path), "w") as settings:
                settings.write(text)
        argv = ["/bin/sh", IN_EMULATOR, self.out, program, report]
        command = self.emulator.command(self.columns, self.rows, argv)
        self.emulator_log = open(os.path.join(self.out, "emulator.log"), "wb")
        self.process = subprocess.Popen(command, env=self.environment(home), cwd=home,
                                        stdin=subprocess.DEVNULL, stdout=self.emulator_log,
                                        stderr=subprocess.STDOUT, start_new_session=True)

    def stop(self):
        for process in (self.process, self.xvfb):
            if process is None:
                continue
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool"] + list(arguments),
                              env={**os.environ, "DISPLAY": self.display},
                              capture_output=True, text=True, timeout=30)

    # The in-emulator script's steps.

    def log(self, text):
        with open(os.path.join(self.out, "run.log"), "a") as log:
            log.write("%7.2f %s\n" % (time.time() - self.began, text))

    def wait_state(self, name, timeout=STEP_TIMEOUT):
        path = os.path.join(self.out, "state." + name)
        deadline = time.time() + timeout
        while not os.path.exists(path):
            if self.process.poll() is not None:
                raise Failure("the emulator ended (code %s) before step %s" %
                              (self.process.returncode, name))
            if time.time() > deadline:
                raise Failure("step %s did not come within %d s" % (name, timeout))
            time.sleep(0.05)
        self.log("step " + name)
        return time.time()

    def go_on(self, word="go"):
        """Lets the in-emulator script take its next step: the next answer
        file, put in place whole."""
        self.log(word)
        self.answers = getattr(self, "answers", 0) + 1
        path = os.path.join(self.out, "go.%d" % self.answers)
        with open(path + ".tmp", "w") as answer:
            answer.write(word + "\n")
        os.rename(path + ".tmp", path)

    def shot(self):
        # The whole screen: the emulator's window alone is not always there
        # to take (it is re-created or re-parented while it resizes), and with
        # no window manager it never moves.
        return screenshot.take(self.display)

    def steady_shot(self):
        """A screenshot once the window has not changed for a while."""
        previous = self.shot()
        same = 0
        for _ in range(30):
            time.sleep(0.2)
            current = self.shot()
            same = same + 1 if current.pixels == previous.pixels else 0
            if same == 2:
                return current
            previous = current
        return previous

    def window_size(self):
        for attempt in range(5):
            result = subprocess.run(["stty", "-F", self.tty, "size"], capture_output=True,
                                    text=True)
            words = result.stdout.split()
            if len(words) == 2:
                self.last_size = (int(words[1]), int(words[0]))
                return self.last_size
            time.sleep(0.1)
        # The terminal is gone (the emulator closed it): the last size it had.
        if getattr(self, "last_size", None):
            return self.last_size
        raise Failure("stty cannot read the size of %s: %s" % (self.tty, result.stderr.strip()))

    def moved_grid(self, image, cells, skip):
        """Some emulators move their cells when they resize their window
        (konsole re-lays its widgets): the grid, shifted to where the
        expected screen fits a sample of cells best."""
        grid = self.calibration.grid
        keys = sorted(k for k in cells if k not in skip)
        sample = keys[::max(1, len(keys) // 150)]
        best = (None, 0, 0)
        reach = int(grid.cell_height) + 3
        for dy in range(-reach, reach + 1):
            for dx in range(-2, 3):
                shifted = screen_check.Grid(grid.x + dx, grid.y + dy, grid.cell_width,
                                            grid.cell_height)
                try:
                    wrong = sum(1 for k in sample if screen_check.check_cell(
                        image, shifted, k[0], k[1], cells[k]))
                except IndexError:
                    continue
                if best[0] is None or wrong < best[0]:
                    best = (wrong, dx, dy)
        return best[1], best[2]

    def fit_window(self):
        """Resizes the emulator's window until its terminal has the size
        asked for: the size of a cell from one resize, then steps."""
        found = self.xdotool("search", "--sync", "--onlyvisible", "--pid", str(self.process.pid))
        window = (found.stdout.split() or [None])[-1]
        if window is None:
            raise Failure("no window to resize")

        def pixels():
            shape = self.xdotool("getwindowgeometry", "--shell", window).stdout
            values = dict(line.split("=", 1) for line in shape.split() if "=" in line)
            return int(values["WIDTH"]), int(values["HEIGHT"])

        def resize(width, height):
            self.xdotool("windowsize", "--sync", window, str(width), str(height))
            time.sleep(0.3)
            return self.window_size()

        width, height = pixels()
        columns, rows = self.window_size()
        for _ in range(20):
            if (columns, rows) != (0, 0):
                break
            time.sleep(0.1)
            columns, rows = self.window_size()
        grown = resize(width + 200, height + 200)
        cell_width = 200.0 / max(1, grown[0] - columns)
        cell_height = 200.0 / max(1, grown[1] - rows)
        width, height, (columns, rows) = width + 200, height + 200, grown
        # A third of a cell more than the whole cells: a window's size that
        # lies on the border between two counts would not settle.
        width += round(cell_width / 3)
        height += round(cell_height / 3)
        for _ in range(8):
            if (columns, rows) == (self.columns, self.rows):
                return
            width += round((self.columns - columns) * cell_width)
            height += round((self.rows - rows) * cell_height)
            columns, rows = resize(width, height)
        raise Failure("the window could not be made %s (it is %s)" %
                      (geometry(self.columns, self.rows), geometry(columns, rows)))

    def cursor_look(self, column, row):
        """The cursor's style in a cell (screen_check.cursor_look), from
        shots over two and a half seconds: long enough for two blinks."""
        images = []
        for _ in range(12):
            images.append(self.shot())
            time.sleep(0.2)
        return screen_check.cursor_look(images, self.calibration.grid, column, row,
                                        self.calibration.default_background)

    def focus(self):
        found = self.xdotool("search", "--onlyvisible", "--pid", str(self.process.pid))
        windows = found.stdout.split()
        if not windows:
            found = self.xdotool("search", "--onlyvisible", "--name", ".")
            windows = found.stdout.split()
        if not windows:
            raise Failure("no window to type into")
        self.window = windows[-1]
        self.xdotool("windowfocus", "--sync", self.window)
        # The pointer out of the way, outside the window.
        self.xdotool("mousemove", "1279", "799")

    def calibrate(self, name, attempts=4):
        """The grid and the colours, from the calibration screen without and
        with its corner markers; repeated while the markers cannot be told
        from a window that was still being drawn."""
        for attempt in range(attempts):
            self.wait_state(name + ".swatches")
            without = self.steady_shot()
            self.go_on()
            self.wait_state(name + ".markers")
            marked = self.steady_shot()
            columns, rows = self.window_size()
            try:
                grid = screen_check.find_grid(without, marked, columns, rows)
                break
            except ValueError as error:
                self.log("calibration %s: %s" % (name, error))
                if attempt == attempts - 1:
                    without.write_png(os.path.join(self.out, name + "-without-markers.png"))
                    marked.write_png(os.path.join(self.out, name + "-with-markers.png"))
                    raise
                for state in ("swatches", "markers"):
                    os.remove(os.path.join(self.out, "state.%s.%s" % (name, state)))
                self.go_on("again")
        calibration = Calibration(grid, marked, self.colours, columns, rows)
        calibration.default_foreground = screen_check.sample(marked, grid, 0, 0)
        return calibration, marked

    # Expected screens.

    def colour_path(self):
        return self.result["colour_path"]

    def shown_colour(self, rgb, path):
        if path in ("truecolour", "palette"):
            return rgb
        forms = self.colour_forms[rgb]
        if path == "256":
            return self.calibration.cube[forms["c256"]]
        return self.calibration.sixteen[forms["c16"]]

    def expected_view(self, screen, columns, rows, path):
        """What the window should show of the program's 80x25 screen: in a
        window of full width and 20 to 24 rows the view that follows the
        cursor, with its hint while ink is hidden; else the screen where
        every cell out of sight is blank, the notice where not. Returns the
        cells by position, whether it is the notice, and the screen row on
        the window's first row."""
        if columns >= 80 and 20 <= rows < 25:
            return self.expected_short_view(screen, rows, path) + (self.view_top,)
        shown_columns = min(columns, 80)
        shown_rows = min(rows, 25)
        hidden_ink = False
        for row in range(25):
            for column in range(80):
                if column < shown_columns and row < shown_rows:
                    continue
                cell = screen["rows"][row][column]
                character, background = cell[1], cell[3]
                if character not in screen_check.BLANK_CHARACTERS or background != 0:
                    hidden_ink = True
        cells = {}
        if hidden_ink:
            notice = screen_check.NOTICE_PREFIX + " (now %dx%d)" % (columns, rows)
            notice = notice[:columns]
            fg = self.calibration.default_foreground
            bg = self.calibration.default_background
            for row in range(shown_rows):
                for column in range(shown_columns):
                    text = notice[column] if row == 0 and column < len(notice) else " "
                    cells[(column, row)] = Expected(ord(text), fg, bg, text)
            return cells, True, 0
        for row in range(shown_rows):
            for column in range(shown_columns):
                unicode, cp437, fg, bg, _ = screen["rows"][row][column]
                cells[(column, row)] = Expected(cp437, self.shown_colour(fg, path),
                                                self.shown_colour(bg, path), chr(unicode or 32))
        return cells, False, 0

    def expected_short_view(self, screen, rows, path):
        top, shown_rows, hint = screen_check.view_placement(screen, rows)
        self.view_top = top
        cells = {}
        for row in range(shown_rows):
            for column in range(80):
                unicode, cp437, fg, bg, _ = screen["rows"][top + row][column]
                cells[(column, row)] = Expected(cp437, self.shown_colour(fg, path),
                                                self.shown_colour(bg, path), chr(unicode or 32))
        if hint:
            # Black on light grey; a colour the screens never use has no
            # known form in 256 or 16 colours, and its row is not checked.
            try:
                fg, bg = self.shown_colour(0x000000, path), self.shown_colour(0xAAAAAA, path)
            except KeyError:
                return cells, False
            text = screen_check.hint_text(shown_rows)
            for column in range(80):
                character = text[column] if column < len(text) else " "
                cells[(column, shown_rows)] = Expected(ord(character), fg, bg, character)
        return cells, False

    def compare(self, image, cells, skip):
        wrong = []
        checked = 0
        for (column, row), expected in cells.items():
            if (column, row) in skip:
                continue
            checked += 1
            problem = screen_check.check_cell(image, self.calibration.grid, column, row, expected)
            if problem:
                wrong.append(((column, row), problem))
        return checked, wrong

    def check_screen(self, name, screen, path, skip=(), retries=RETRIES, ink_only_kinds=None):
        """Looks at the window until it shows the expected screen (or the
        retries are used up) and records the result."""
        best = None
        for attempt in range(retries):
            time.sleep(SETTLE_SECONDS if attempt == 0 else 1.0)
            columns, rows = self.window_size()
            cells, notice, top = self.expected_view(screen, columns, rows, path)
            cursor_skip = set(skip)
            column, row, visible = screen["cursor"]
            if visible and not notice:
                cursor_skip.add((column, row - top))
            image = self.shot()
            checked, wrong = self.compare(image, cells, cursor_skip)
            if len(wrong) > checked // 5 and not getattr(self, "grid_moved", False):
                dx, dy = self.moved_grid(image, cells, cursor_skip)
                if dx or dy:
                    grid = self.calibration.grid
                    self.calibration.grid = screen_check.Grid(grid.x + dx, grid.y + dy,
                                                              grid.cell_width, grid.cell_height)
                    self.grid_moved = True
                    self.result["notes"].append(
                        "%s: the emulator moved its cells by (%d, %d) px" % (name, dx, dy))
                    checked, wrong = self.compare(image, cells, cursor_skip)
            attempt_result = (len(wrong), checked, wrong, image, columns, rows, notice)
            if best is None or attempt_result[0] < best[0]:
                best = attempt_result
            if not wrong:
                break
        _, checked, wrong, image, columns, rows, notice = best
        self.log("check %s: %d of %d wrong" % (name, len(wrong), checked))
        record = {"name": name, "window": geometry(columns, rows), "notice": notice,
                  "checked": checked, "right": checked - len(wrong),
                  "wrong": ["(%d,%d) %s" % (c, r, p) for (c, r), p in wrong[:40]],
                  "wrong_count": len(wrong),
                  "ink_wrong": sum(1 for _, p in wrong if "ink" in p)}
        if wrong:
            grid = self.calibration.grid
            box = grid.cell_box(0, 0)
            right, bottom = grid.cell_box(79, min(rows, 25) - 1)[2:]
            path_png = os.path.join(self.out, name + ".png")
            image.crop(box[0], box[1], right - box[0], bottom - box[1]).write_png(path_png)
            record["screenshot"] = path_png
        self.result["checks"].append(record)
        return record

    # The runs.

    def read_environment(self):
        values = {}
        with open(os.path.join(self.out, "environment")) as env:
            for line in env:
                key, _, value = line.rstrip("\n").partition("=")
                values[key] = value
        self.result["TERM"] = values.get("TERM", "")
        self.result["COLORTERM"] = values.get("COLORTERM", "")
        self.result["colour_mode"] = values.get("colour_mode", "?")
        self.result["palette_entries_reported"] = int(values.get("palette_entries_reported", 0))
        self.result["device_attributes_answered"] = values.get("device_attributes_answered") == "1"
        self.result["direct_colour_kept"] = values.get("direct_colour_kept") == "1"
        self.result["palette_write_took"] = values.get("palette_write_took") == "1"
        # The way the programs' own probe chooses: 24-bit colour where kept,
        # the palette where it is reported and takes a write, else the mode.
        self.result["colour_path"] = values.get("colour_path", values.get("colour_mode", "16"))
        self.tty = values["tty"]

    def run(self):
        os.makedirs(os.path.join(self.out, "work"))
        with open(os.path.join(self.out, "calibration"), "wb") as calibration:
            calibration.write(calibration_bytes(self.colours))
        try:
            self.start_x()
            self.start_emulator()
            self.wait_state("opened")
            with open(os.path.join(self.out, "tty")) as tty:
                self.tty = tty.read().strip()
            if self.emulator.fit:
                self.fit_window()
            self.go_on()
            self.wait_state("reported")
            self.read_environment()
            self.focus()
            self.calibration, _ = self.calibrate("before")
            self.result["grid"] = self.calibration.grid.describe()
            self.result["palette_before"] = self.calibration.palette_summary()
            self.result["truecolour_exact"] = all(
                screen_check.distance(shown, rgb) <= screen_check.BACKGROUND_TOLERANCE
                for rgb, shown in self.calibration.truecolour.items())
            self.go_on()
            self.wait_state("shown")
            self.result["cursor_before"] = self.cursor_look(0, 0)
            self.go_on()
            started = self.wait_state("started")
            if self.program == "loader":
                self.drive_loader(started)
            else:
                self.drive_appgen()
            self.after_the_end()
        except Failure as failure:
            self.result["problems"].append(str(failure))
        except Exception as error:  # a broken run is a failed run, with its reason
            self.result["problems"].append("%s: %s" % (type(error).__name__, error))
            self.log(traceback.format_exc())
        finally:
            self.stop()
            self.emulator_log.close() if hasattr(self, "emulator_log") else None
        return self.result

    def drive_loader(self, started):
        still = self.expected["checks"][0]
        middle = (still["from_ms"] + still["to_ms"]) / 2000.0
        time.sleep(max(0.0, started + middle - SETTLE_SECONDS - time.time()))
        self.check_screen("still", still["screen"], self.colour_path(), retries=1)
        self.wait_state("ended", timeout=still["to_ms"] / 1000.0 + 40)
        self.result["duration_s"] = round(time.time() - started, 1)

    def send_keys(self, verb, value):
        if verb == "type":
            self.xdotool("type", "--delay", "25", "--", value)
        else:
            self.xdotool("key", "--delay", "25", *[XDOTOOL_KEYS[name] for name in value])

    def drive_appgen(self):
        steps = read_key_script(KEY_SCRIPT)
        checks = {c["name"]: c for c in self.expected["checks"]}
        # The title, with its random tagline, is not compared: the window's
        # size once it shows says whether the request for a row more came
        # through.
        time.sleep(1.0)
        self.result["size_at_title"] = geometry(*self.window_size())
        for verb, value in steps:
            if verb != "check":
                self.send_keys(verb, value)
                continue
            if value == "end":
                self.wait_state("ended", timeout=20)
            else:
                self.check_screen(value, checks[value]["screen"], self.colour_path())

    def after_the_end(self):
        out = self.out
        end = self.expected["checks"][-1]
        with open(os.path.join(out, "exit_code")) as code:
            self.result["exit_code"] = int(code.read().strip())
        # The prompt's cell: column 1 of the row below the program's cursor.
        column, row, _ = end["screen"]["cursor"]
        prompt = (0, row + 1 if column else row)
        # The final screen stays, its colours as the terminal's palette now
        # shows them (a palette set for the program is put back at its end).
        path = self.colour_path()
        end_path = "16" if path == "palette" else path
        self.check_screen("end", end["screen"], end_path, skip={prompt}, retries=2)
        # The cursor is shown at the prompt's cell (it may blink), which the
        # script has erased in the attributes the program left: some of the
        # cell's pixels differ from the terminal's default background. (Left
        # as the final picture painted it, a cursor in the terminal's
        # foreground colour on a cell painted that colour cannot be seen; a
        # background left wrong shows in the marks below.)
        self.go_on()
        self.wait_state("erased")
        time.sleep(0.2)
        prompt_background = self.calibration.default_background
        cursor_seen = False
        for attempt in range(4):
            image = self.shot()
            if attempt == 0:
                image.write_png(os.path.join(self.out, "cursor.png"))
            pixels = screen_check.cell_pixels(image, self.calibration.grid, prompt[0], prompt[1],
                                              0)
            if any(screen_check.distance(p, prompt_background) > screen_check.INK_THRESHOLD
                   for p in pixels):
                cursor_seen = True
                break
            time.sleep(0.3)
        self.result["cursor_after"] = self.cursor_look(*prompt)
        self.go_on()
        self.wait_state("marked")
        time.sleep(0.4)
        image = self.shot()
        fg = self.calibration.default_foreground
        bg = self.calibration.default_background
        marks = {(prompt[0], prompt[1]): Expected(ord("a"), fg, bg, "a"),
                 (prompt[0] + 1, prompt[1]): Expected(ord("b"), fg, bg, "b")}
        _, wrong_marks = self.compare(image, marks, ())
        self.go_on()
        # Once only: a failed look at the palette after the end leaves the
        # palette unjudged (and the script at its last step, ended by "go").
        try:
            after, _ = self.calibrate("after", attempts=1)
            self.result["palette_after"] = after.palette_summary()
        except ValueError as error:
            self.result["notes"].append("palette after the end not seen: %s" % error)
        self.go_on()
        restored = {
            "termios": read(out, "stty_before") == read(out, "stty_after"),
            "size": read(out, "size_before") == read(out, "size_after"),
            "palette": self.result["palette_before"] == self.result.get("palette_after",
                                                                         self.result[
                                                                             "palette_before"]),
            "cursor": cursor_seen,
            "cursor style": screen_check.same_cursor(self.result["cursor_before"],
                                                     self.result["cursor_after"]),
            "attributes": not wrong_marks,
        }
        self.result["restored"] = restored
        self.result["size_before"] = read(out, "size_before")
        self.result["size_after"] = read(out, "size_after")
        if wrong_marks:
            self.result["notes"].append("after the end: " + "; ".join(p for _, p in wrong_marks))
        if self.program == "appgen":
            self.check_file()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            pass

    def check_file(self):
        expected = self.expected["file"]
        work = os.path.join(self.out, "work")
        names = sorted(os.listdir(work))
        right = names == [expected["name"]]
        if right:
            with open(os.path.join(work, expected["name"]), "rb") as saved:
                right = saved.read() == bytes(expected["bytes"])
        self.result["file_right"] = right
        self.result["files"] = names


def read(directory, name):
    try:
        with open(os.path.join(directory, name)) as f:
            return f.read().strip()
    except OSError:
        return None


RUN_TIMEOUT = 150


class RunTimeout(Exception):
    pass


def on_alarm(signum, frame):
    raise RunTimeout("the run took longer than %d s" % RUN_TIMEOUT)


def run_one(arguments):
    emulator_index, program, columns, rows, build, expected_path, out = arguments
    with open(expected_path) as f:
        expected = json.load(f)
    run = Run(EMULATORS[emulator_index], program, columns, rows, build, expected, out)
    started = time.time()
    # A run that hangs (an emulator that stops answering) ends as a failed
    # run with its reason, and its processes stopped.
    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(RUN_TIMEOUT)
    try:
        result = run.run()
    finally:
        signal.alarm(0)
    result["seconds"] = round(time.time() - started, 1)
    return result


# Judging and the report.

def judge(result, kinds):
    """The run's faults, as sentences; none when it went right."""
    faults = list(result["problems"])
    for check in result["checks"]:
        if check["wrong_count"]:
            faults.append("%s: %d of %d cells wrong" % (check["name"], check["wrong_count"],
                                                       check["checked"]))
    if "exit_code" in result and result["exit_code"] != 0:
        faults.append("exit code %d" % result["exit_code"])
    for what, right in result.get("restored", {}).items():
        if not right:
            faults.append("%s not restored" % what)
            if what == "cursor style":
                faults[-1] += " (before %s, after %s)" % (result.get("cursor_before"),
                                                          result.get("cursor_after"))
    if result["program"] == "appgen" and not result.get("file_right", False) and \
            not result["problems"]:
        faults.append("application file wrong: %s" % result.get("files"))
    return faults


def keys_right(result, kinds):
    """The kinds of key whose every checkpoint showed the right characters."""
    all_kinds = set().union(*kinds.values())
    wrong = set()
    for check in result["checks"]:
        if check["name"] in kinds and check.get("ink_wrong", 0):
            wrong |= kinds[check["name"]]
    if not result.get("file_right", False):
        wrong = all_kinds
    return len(all_kinds - wrong), len(all_kinds)


def table(results, kinds, versions):
    rows = []
    header = ("| emulator | version | TERM / COLORTERM | colour path | exact colours | window asked "
              "80x25 from 80x24 | cells right / checked | keys right | file right | restored | "
              "time |")
    rows.append(header)
    rows.append("|" + "---|" * 11)
    by_emulator = {}
    for result in results:
        by_emulator.setdefault(result["emulator"], []).append(result)
    rows_of = [(e.name, e.package) for e in EMULATORS]
    rows_of += [(name, None) for name in by_emulator if name not in dict(rows_of)]
    for name, package in rows_of:
        runs = by_emulator.get(name)
        if not runs:
            continue
        first = next((r for r in runs if "TERM" in r), runs[0])
        right = sum(c["right"] for r in runs for c in r["checks"])
        checked = sum(c["checked"] for r in runs for c in r["checks"])
        appgen = [r for r in runs if r["program"] == "appgen"]
        full = next((r for r in appgen if r["window"] == "80x25"), None)
        small = next((r for r in appgen if r["window"] == "80x24"), None)
        keys = "%d/%d" % keys_right(full, kinds) if full else "-"
        files = "yes" if appgen and all(r.get("file_right") for r in appgen) else "no"
        restored_parts = []
        for what in ("termios", "size", "palette", "cursor", "cursor style", "attributes"):
            # xterm.js has no cursor to look at: its runs say nothing of its style.
            if all(r.get("restored", {}).get(what, what == "cursor style" and "restored" in r)
                   for r in runs):
                continue
            restored_parts.append("not " + what)
        restored = "yes" if not restored_parts else ", ".join(restored_parts)
        if small and "size_at_title" in small:
            grew = "yes (%s, back to %s)" % (small["size_at_title"], small.get("size_after")) \
                if small["size_at_title"] == "80x25" else "no: shows what fits"
        else:
            grew = "-"
        path = first.get("colour_path", "?")
        exact = "yes" if path in ("truecolour", "palette") else "no"
        if path == "palette":
            path = "palette (OSC 4), %s otherwise" % first.get("colour_mode")
        elif path == "truecolour" and first.get("colour_mode") != "truecolour":
            path = "truecolour (kept, not announced)"
        elif first.get("palette_entries_reported", 0) >= 16 and path != "truecolour":
            path += " (palette reported, writes ignored)"
        version = versions.get(package, "?") if package else first.get("version", "?")
        rows.append("| %s | %s | %s / %s | %s | %s | %s | %d / %d | %s | %s | %s | %s s |" % (
            name, version, first.get("TERM", "?"),
            first.get("COLORTERM", "") or "(unset)", path, exact, grew, right, checked, keys, files,
            restored, round(max(r.get("seconds", 0) for r in runs))))
    return "\n".join(rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--out", default=None)
    parser.add_argument("--only", nargs="*", default=None, help="emulator names")
    parser.add_argument("--runs", nargs="*", default=None, help="e.g. appgen-80x25")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--no-xtermjs", action="store_true")
    parser.add_argument("--packages", action="store_true",
                        help="print the emulators' Debian packages, one a line, and stop")
    args = parser.parse_args()
    if args.packages:
        print("\n".join(sorted({e.package for e in EMULATORS})))
        return 0
    build = os.path.abspath(args.build)
    out = os.path.abspath(args.out or os.path.join(build, "terminal-matrix"))
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)

    expected_tool = os.path.join(build, "tests", "terminals", "expected_screens")
    expected = {}
    for program in ("appgen", "loader"):
        path = os.path.join(out, "expected-%s.json" % program)
        command = [expected_tool, program] + ([KEY_SCRIPT] if program == "appgen" else []) + [path]
        subprocess.run(command, check=True)
        expected[program] = path
    kinds = key_kinds(read_key_script(KEY_SCRIPT))

    jobs = []
    for index, emulator in enumerate(EMULATORS):
        if args.only and emulator.name not in args.only and emulator.slug() not in args.only:
            continue
        if shutil.which(emulator.command(80, 24, ["true"])[0]) is None:
            print("%s: not installed" % emulator.name)
            continue
        for program, columns, rows in RUNS:
            if args.runs and "%s-%dx%d" % (program, columns, rows) not in args.runs:
                continue
            jobs.append((index, program, columns, rows, build, expected[program], out))
    versions = {e.package: package_version(e.package) for e in EMULATORS}

    started = time.time()
    results = []
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(run_one, job) for job in jobs]
        xtermjs = None
        if not args.no_xtermjs and not args.only:
            xtermjs = subprocess.Popen(
                ["node", os.path.join(HERE, "xtermjs_row.mjs"), "--build", build, "--out", out],
                stdout=subprocess.PIPE, text=True)
        for future in concurrent.futures.as_completed(futures):
            result = future.result()
            results.append(result)
            faults = judge(result, kinds)
            print("%-24s %-14s %5.1f s  %s" % (result["emulator"], result["program"] + " " +
                                               result["window"], result.get("seconds", 0),
                                               "right" if not faults else "; ".join(faults)),
                  flush=True)
        if xtermjs:
            output, _ = xtermjs.communicate(timeout=600)
            for line in output.splitlines():
                if line.startswith("{"):
                    result = json.loads(line)
                    results.append(result)
                    faults = judge(result, kinds)
                    print("%-24s %-14s %5.1f s  %s" % (
                        result["emulator"], result["program"] + " " + result["window"],
                        result.get("seconds", 0), "right" if not faults else "; ".join(faults)),
                        flush=True)
    elapsed = time.time() - started

    failed = []
    excused = []
    report_skips = []
    for result in results:
        faults = judge(result, kinds)
        emulator = next((e for e in EMULATORS if e.name == result["emulator"]), None)
        run_key = "%s-%s" % (result["program"], result["window"])
        if result["problems"] and "TERM" not in result:
            # Installed, but it never got as far as running our script: it
            # cannot start here (no display it accepts, no session bus...).
            # Recorded with its own words, and skipped.
            log = os.path.join(out, emulator.slug() if emulator else "?", run_key, "emulator.log")
            evidence = read(os.path.dirname(log), "emulator.log") or ""
            report_skips.append("- %s, %s: did not start headless (%s); its log ends: %s" % (
                result["emulator"], run_key, "; ".join(result["problems"]),
                " | ".join(evidence.splitlines()[-3:])))
        elif faults and emulator and run_key in emulator.known and not result["problems"]:
            excused.append((result, faults, emulator.known[run_key]))
        elif faults and not (emulator and emulator.optional and result["problems"]):
            failed.append((result, faults))
    report = ["# Terminal matrix", "", table(results, kinds, versions), "",
              "%d runs in %.0f s." % (len(results), elapsed), ""]
    for result, faults in failed:
        report.append("- %s, %s %s: %s" % (result["emulator"], result["program"],
                                          result["window"], "; ".join(faults)))
        for check in result["checks"]:
            for line in check["wrong"][:8]:
                report.append("  - %s %s" % (check["name"], line))
    report.extend(report_skips)
    for result, faults, why in excused:
        report.append("- %s, %s %s (the emulator's fault: %s): %s" % (
            result["emulator"], result["program"], result["window"], why, "; ".join(faults)))
    with open(os.path.join(out, "report.md"), "w") as f:
        f.write("\n".join(report) + "\n")
    with open(os.path.join(out, "results.json"), "w") as f:
        json.dump(results, f, indent=1)
    print("\n".join(report))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
