"""A run's processes and steps: a virtual X server, the emulator in it, the
in-emulator script's steps and the matrix's answers, screenshots, the
window's size."""

import os
import signal
import subprocess
import time

import screenshot
from emulators import geometry

HERE = os.path.dirname(os.path.abspath(__file__))
IN_EMULATOR = os.path.join(HERE, "in_emulator.sh")
STEP_TIMEOUT = 60

# The environment a user's desktop would not pass on to a new terminal.
TERMINAL_VARIABLES = ["TERM", "COLORTERM", "TERM_PROGRAM", "TERM_PROGRAM_VERSION", "VTE_VERSION",
                      "KITTY_WINDOW_ID", "KITTY_PID", "ALACRITTY_SOCKET", "ALACRITTY_LOG",
                      "WINDOWID", "TMUX", "TMUX_PANE", "STY", "KONSOLE_VERSION",
                      "KONSOLE_DBUS_SESSION", "DBUS_SESSION_BUS_ADDRESS", "LINES", "COLUMNS",
                      "SESSION_MANAGER", "XDG_RUNTIME_DIR"]


class Failure(Exception):
    pass


class EmulatorSession:
    """The processes of a run and the in-emulator script's steps (the run's
    state: out, emulator, process, display, tty)."""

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
