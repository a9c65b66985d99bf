"""Reading a terminal window's cells from screenshots: where the grid of
cells lies, which colours the emulator shows for its palette, and whether
each cell shows what the program's screen says: ink where a character is,
none where it is blank, and the right colours."""

# CP437 bytes without ink: NUL, space and the no-break space.
BLANK_CHARACTERS = (0x00, 0x20, 0xFF)
# Glyphs that fill the whole cell with the foreground colour.
FULL_CELL = (0xDB,)
# Shades, which many emulators draw as a blend instead of a dot pattern.
SHADES = (0xB0, 0xB1, 0xB2)

BACKGROUND_TOLERANCE = 6
FOREGROUND_TOLERANCE = 24
# st's antialiasing overshoots the foreground by up to about 20 on small dots.
BLEND_TOLERANCE = 24
INK_THRESHOLD = 40

NOTICE_PREFIX = "Please make the terminal at least 80x25"


def view_placement(screen, window_rows):
    """Where a window of full width and 20 to 24 rows shows the 80x25 screen,
    as the terminal platform places its view (window_view.cpp) from a view
    at the top: (top row, rows shown, whether the hint is below them). The
    cursor's row in sight, the fewest rows with ink hidden, the top as high
    as that allows."""
    ink = [any(cell[1] not in BLANK_CHARACTERS or cell[3] != 0 for cell in row)
           for row in screen["rows"]]
    _, cursor_row, cursor_visible = screen["cursor"]

    def best(rows):
        first, last = 0, 25 - rows
        if cursor_visible:
            first, last = max(first, cursor_row + 1 - rows), min(last, cursor_row)
        chosen, fewest = first, None
        for top in range(first, last + 1):
            hidden = sum(1 for row in range(25) if ink[row] and not top <= row < top + rows)
            if fewest is None or hidden < fewest:
                chosen, fewest = top, hidden
        return chosen, fewest

    top, hidden = best(window_rows)
    if hidden == 0:
        return top, window_rows, False
    return best(window_rows - 1)[0], window_rows - 1, True


def hint_text(shown_rows):
    hidden = 25 - shown_rows
    return "%d %s hidden: make the window 80x25" % (hidden, "row" if hidden == 1 else "rows")


def channels(rgb):
    return ((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF)


def distance(a, b):
    return max(abs(x - y) for x, y in zip(channels(a), channels(b)))


def between(pixel, low, high, tolerance):
    """Each channel lies between those of the two colours, as a blend of
    them does whatever the emulator's gamma."""
    for p, a, b in zip(channels(pixel), channels(low), channels(high)):
        if p < min(a, b) - tolerance or p > max(a, b) + tolerance:
            return False
    return True


def on_the_way(pixel, background, foreground, least=0.5, tolerance=FOREGROUND_TOLERANCE):
    """The pixel is a blend of the two colours with at least `least` of the
    foreground in it."""
    p, b, f = channels(pixel), channels(background), channels(foreground)
    span = [fc - bc for fc, bc in zip(f, b)]
    length = sum(d * d for d in span)
    if length == 0:
        return distance(pixel, foreground) <= tolerance
    share = sum((pc - bc) * d for pc, bc, d in zip(p, b, span)) / length
    blend = [bc + share * d for bc, d in zip(b, span)]
    off = max(abs(pc - c) for pc, c in zip(p, blend))
    return share >= least and off <= tolerance


def rgb_text(rgb):
    return "%06X" % rgb


class Grid:
    """The cells' rectangle on the screen: the top-left cell's corner and
    the size of a cell, in pixels (fractions allowed)."""

    def __init__(self, x, y, cell_width, cell_height):
        self.x = x
        self.y = y
        self.cell_width = cell_width
        self.cell_height = cell_height

    def cell_box(self, column, row):
        left = int(round(self.x + column * self.cell_width))
        top = int(round(self.y + row * self.cell_height))
        right = int(round(self.x + (column + 1) * self.cell_width))
        bottom = int(round(self.y + (row + 1) * self.cell_height))
        return left, top, right, bottom

    def centre(self, column, row):
        left, top, right, bottom = self.cell_box(column, row)
        return (left + right) // 2, (top + bottom) // 2

    def describe(self):
        return "origin (%.1f, %.1f), cell %.2f x %.2f px" % (
            self.x, self.y, self.cell_width, self.cell_height)


def changed_rectangles(before, after):
    """The solid rectangles in which two screenshots differ: connected areas
    of changed pixels that fill their bounding box in one colour."""
    width = before.width
    a = before.pixels
    b = after.pixels
    changed = set(i for i in range(len(a)) if a[i] != b[i])
    rectangles = []
    while changed:
        seed = changed.pop()
        area = [seed]
        todo = [seed]
        while todo:
            i = todo.pop()
            x = i % width
            for j in (i - width, i + width, i - 1 if x > 0 else -1, i + 1 if x + 1 < width else -1):
                if j in changed:
                    changed.remove(j)
                    area.append(j)
                    todo.append(j)
        xs = [i % width for i in area]
        ys = [i // width for i in area]
        left, top, right, bottom = min(xs), min(ys), max(xs) + 1, max(ys) + 1
        if right - left < 3 or bottom - top < 5 or len(area) < 0.95 * (right - left) * (bottom - top):
            continue
        colours = set(b[i] for i in area)
        if len(colours) > 2:
            continue
        rectangles.append((left, top, right, bottom))
    return rectangles


def find_grid(without_markers, with_markers, columns, rows):
    """The two screenshots differ in the two marker cells, the top-left and
    the bottom-right one (and perhaps in small things an emulator animates)."""
    rectangles = changed_rectangles(without_markers, with_markers)
    if len(rectangles) < 2:
        raise ValueError("the corner markers did not show (%d changed rectangles)" %
                         len(rectangles))
    first = min(rectangles, key=lambda r: r[0] + r[1])
    last = max(rectangles, key=lambda r: r[2] + r[3])
    left, top = first[0], first[1]
    last_left, last_top, last_right, last_bottom = last
    cell_width = (last_right - left) / columns
    cell_height = (last_bottom - top) / rows
    grid = Grid(left, top, cell_width, cell_height)
    # Both markers are one cell: the grid must put them where they are.
    for (l, t, r, b), (column, row) in ((first, (0, 0)), (last, (columns - 1, rows - 1))):
        box = grid.cell_box(column, row)
        if max(abs(l - box[0]), abs(t - box[1]), abs(r - box[2]), abs(b - box[3])) > 1:
            raise ValueError("corner markers do not fit a grid of %dx%d: %s, markers %s and %s" %
                             (columns, rows, grid.describe(), first, last))
    return grid


def cell_pixels(image, grid, column, row, inset):
    left, top, right, bottom = grid.cell_box(column, row)
    if right - left > 2 * inset + 1:
        left += inset
        right -= inset
    if bottom - top > 2 * inset + 1:
        top += inset
        bottom -= inset
    out = []
    for y in range(top, bottom):
        base = y * image.width
        out.extend(image.pixels[base + left:base + right])
    return out


def sample(image, grid, column, row):
    """A swatch's colour: its cell's centre."""
    x, y = grid.centre(column, row)
    return image.at(x, y)


class Expected:
    """A cell as it should look: its CP437 character (or None where only ink
    can be judged) and its colours as this emulator shows them."""

    __slots__ = ("character", "foreground", "background", "text")

    def __init__(self, character, foreground, background, text=""):
        self.character = character
        self.foreground = foreground
        self.background = background
        self.text = text

    def has_ink(self):
        if self.character in BLANK_CHARACTERS:
            return False
        return distance(self.foreground, self.background) > BACKGROUND_TOLERANCE


def check_cell(image, grid, column, row, expected):
    """None when the cell looks right, else what is wrong with it."""
    pixels = cell_pixels(image, grid, column, row, 1)
    background = expected.background
    foreground = expected.foreground
    if not expected.has_ink():
        worst = max(pixels, key=lambda p: distance(p, background))
        if distance(worst, background) > BACKGROUND_TOLERANCE:
            if distance(worst, background) > INK_THRESHOLD:
                return "ink where blank: %s on %s expected, pixel %s" % (
                    repr(expected.text), rgb_text(background), rgb_text(worst))
            return "background %s expected, pixel %s" % (rgb_text(background), rgb_text(worst))
        return None
    farthest = max(pixels, key=lambda p: distance(p, background))
    # Ink shows as pixels at least half-way from the background to the
    # foreground; a shade, which many emulators draw as a blend of the two,
    # a sixth of the way.
    needed = 6 if expected.character in SHADES else 2
    if needed * distance(farthest, background) < distance(foreground, background):
        return "no ink for %s (%s on %s)" % (repr(expected.text), rgb_text(foreground),
                                              rgb_text(background))
    stray = [p for p in pixels if not between(p, background, foreground, BLEND_TOLERANCE)]
    if stray:
        return "colours %s on %s expected for %s, pixel %s" % (
            rgb_text(foreground), rgb_text(background), repr(expected.text), rgb_text(stray[0]))
    if expected.character in FULL_CELL:
        off = [p for p in pixels if distance(p, foreground) > FOREGROUND_TOLERANCE]
        if off:
            return "full block in %s expected, pixel %s" % (rgb_text(foreground), rgb_text(off[0]))
        return None
    # Antialiased strokes of thin glyphs seldom reach the full colour: the
    # strongest ink must lie on the way from the background to the
    # foreground, well past half-way (the exact colour is judged on
    # backgrounds and full blocks).
    if expected.character not in SHADES and not on_the_way(farthest, background, foreground):
        return "foreground %s expected for %s, strongest ink %s" % (
            rgb_text(foreground), repr(expected.text), rgb_text(farthest))
    centre = image.at(*grid.centre(column, row))
    if not between(centre, background, foreground, BLEND_TOLERANCE):
        return "centre %s is neither %s nor %s" % (rgb_text(centre), rgb_text(foreground),
                                                  rgb_text(background))
    return None


def cursor_look(images, grid, column, row, background):
    """How a cursor shows in a cell over a series of screenshots: whether it
    blinks (the ink goes and comes back, and goes again), and the share of the cell's width and
    height its ink covers where it shows most (a block about 1 and 1, an
    underline 1 and a little, a bar a little and 1)."""
    left, top, right, bottom = grid.cell_box(column, row)
    inks = []
    for image in images:
        xs, ys = set(), set()
        for y in range(top, bottom):
            for x in range(left, right):
                if distance(image.at(x, y), background) > INK_THRESHOLD:
                    xs.add(x)
                    ys.add(y)
        inks.append((len(xs), len(ys)))
    widest = max(inks, key=lambda ink: ink[0] * ink[1])
    # Blinking: the ink goes and comes back, and goes again; a single change
    # is a redraw, not a blink.
    shown = [ink[0] * ink[1] >= widest[0] * widest[1] / 2 for ink in inks]
    changes = sum(1 for a, b in zip(shown, shown[1:]) if a != b)
    return {"blinks": changes >= 2,
            "width": round(widest[0] / max(1, right - left), 2),
            "height": round(widest[1] / max(1, bottom - top), 2)}


def same_cursor(before, after):
    """The same cursor style: blinking or not alike, and the ink's extent
    alike (a block stays a block)."""
    return (before["blinks"] == after["blinks"] and
            abs(before["width"] - after["width"]) <= 0.25 and
            abs(before["height"] - after["height"]) <= 0.25)
