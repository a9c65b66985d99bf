"""One program in one emulator, start to end: the emulator's report, the
calibration, the program driven (keys for appgen, the clock for loader, a
cut connection), and what it left behind."""

import os
import signal
import subprocess
import time
import traceback

import screen_check
from calibration import calibration_bytes
from emulators import geometry
from key_script import KEY_SCRIPT, XDOTOOL_KEYS, read_key_script
from screen_check import Expected
from screens import SETTLE_SECONDS, ScreenChecks
from session import EmulatorSession, Failure


def read(directory, name):
    try:
        with open(os.path.join(directory, name)) as f:
            return f.read().strip()
    except OSError:
        return None


class Run(EmulatorSession, ScreenChecks):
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
            if self.program == "loader" and self.emulator.cut:
                self.cut_during_intro(started)
            elif self.program == "loader":
                self.drive_loader(started)
                self.after_the_end()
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

    def cut_during_intro(self, started):
        """The connection cut halfway through the intro (its client killed,
        as a dropped link ends it): nothing more reaches the terminal, whose
        palette must then be as before where the programs did not need to
        change it (direct colour)."""
        still = self.expected["checks"][0]
        time.sleep(max(0.0, started + still["from_ms"] / 1000.0 - time.time()))
        with open(os.path.join(self.out, "ssh.pid")) as pid:
            os.kill(int(pid.read().strip()), signal.SIGKILL)
        self.log("connection cut")
        self.result["cut"] = True
        after, _ = self.calibrate("cut")
        self.go_on()
        self.result["palette_after"] = after.palette_summary()
        self.result["exit_code"] = 0
        self.result["restored"] = {
            "palette": self.result["palette_before"] == self.result["palette_after"] or
            self.colour_path() not in ("truecolour",)}
        if self.colour_path() != "truecolour":
            self.result["notes"].append("connection cut: the palette path, which a cut may "
                                        "leave changed")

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
        with open(os.path.join(self.out, "exit_code")) as code:
            self.result["exit_code"] = int(code.read().strip())
        prompt = self.check_final_screen()
        self.go_on()
        self.wait_state("erased")
        cursor_seen = self.cursor_shows_at(prompt)
        self.result["cursor_after"] = self.cursor_look(*prompt)
        self.go_on()
        self.wait_state("marked")
        wrong_marks = self.wrong_marks_at(prompt)
        self.go_on()
        self.look_at_the_palette_after()
        self.go_on()
        self.record_restored(cursor_seen, wrong_marks)
        if self.program == "appgen":
            self.check_file()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            pass

    def check_final_screen(self):
        """The final screen stays, its colours as the terminal's palette now
        shows them (a palette set for the program is put back at its end).
        Returns the prompt's cell: column 1 of the row below the program's
        cursor, which the check leaves out."""
        end = self.expected["checks"][-1]
        column, row, _ = end["screen"]["cursor"]
        prompt = (0, row + 1 if column else row)
        path = self.colour_path()
        end_path = "16" if path == "palette" else path
        self.check_screen("end", end["screen"], end_path, skip={prompt}, retries=2)
        return prompt

    def cursor_shows_at(self, prompt):
        """Whether the cursor is shown at the prompt's cell (it may blink),
        which the script has erased in the attributes the program left: some
        of the cell's pixels differ from the terminal's default background.
        (Left as the final picture painted it, a cursor in the terminal's
        foreground colour on a cell painted that colour cannot be seen; a
        background left wrong shows in the marks.)"""
        time.sleep(0.2)
        prompt_background = self.calibration.default_background
        for attempt in range(4):
            image = self.shot()
            if attempt == 0:
                image.write_png(os.path.join(self.out, "cursor.png"))
            pixels = screen_check.cell_pixels(image, self.calibration.grid, prompt[0], prompt[1],
                                              0)
            if any(screen_check.distance(p, prompt_background) > screen_check.INK_THRESHOLD
                   for p in pixels):
                return True
            time.sleep(0.3)
        return False

    def wrong_marks_at(self, prompt):
        """The marks the script wrote at the prompt ("ab") in the terminal's
        default colours, compared: what is wrong of them."""
        time.sleep(0.4)
        image = self.shot()
        fg = self.calibration.default_foreground
        bg = self.calibration.default_background
        marks = {(prompt[0], prompt[1]): Expected(ord("a"), fg, bg, "a"),
                 (prompt[0] + 1, prompt[1]): Expected(ord("b"), fg, bg, "b")}
        _, wrong_marks = self.compare(image, marks, ())
        return wrong_marks

    def look_at_the_palette_after(self):
        # Once only: a failed look at the palette after the end leaves the
        # palette unjudged (and the script at its last step, ended by "go").
        try:
            after, _ = self.calibrate("after", attempts=1)
            self.result["palette_after"] = after.palette_summary()
        except ValueError as error:
            self.result["notes"].append("palette after the end not seen: %s" % error)

    def record_restored(self, cursor_seen, wrong_marks):
        out = self.out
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
