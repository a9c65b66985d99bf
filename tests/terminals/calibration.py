"""The calibration screen: colour swatches drawn before and after each run,
from which the matrix learns the window's grid of cells and the colours
the emulator shows for its palette."""

import screen_check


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
