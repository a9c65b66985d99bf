"""What a run checks on the screen: the grid and colours from the
calibration screen, the expected cells of a screen in the window's size and
colour path, the cursor's style."""

import os
import time

import screen_check
from screen_check import Expected
from calibration import Calibration
from emulators import geometry

# After keys, the program has drawn its answer well within this time; a
# screen that is not right yet is looked at again a few times.
SETTLE_SECONDS = 0.6
RETRIES = 4


class ScreenChecks:
    """The checks of a run's screens (on a run that also has the session's
    shots and steps)."""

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

    def cursor_look(self, column, row):
        """The cursor's style in a cell (screen_check.cursor_look), from
        shots over two and a half seconds: long enough for two blinks."""
        images = []
        for _ in range(12):
            images.append(self.shot())
            time.sleep(0.2)
        return screen_check.cursor_look(images, self.calibration.grid, column, row,
                                        self.calibration.default_background)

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
