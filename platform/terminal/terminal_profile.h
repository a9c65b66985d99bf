// What a terminal can be sent: the one home of what is known about the
// terminal on the other side, filled once (from terminfo and the start's
// answers, or as the dialect of bulletin boards' terminals) and handed to
// the frame encoder and the platform when they are made. Nothing is sent
// that the profile does not have.
//
// The terminals' own faults, each with its evidence (the terminal matrix,
// tests/terminals/matrix.py, shows them where nothing works around them):
// - CSI 0 SP q, the only way back to a cursor style nobody reported, is a
//   blinking block to xterm, rxvt-unicode, st, alacritty, konsole, mlterm
//   and qterminal, whatever they showed (screenshots before and after in
//   each): shapesCursor is on only where the style is reported
//   (terminal_cursor_style.h).
// - zutty 0.14, pterm 0.78 and konsole answer the palette query and ignore
//   palette writes (the entry asked again keeps its colour): the palette
//   path is left for the nearest colours (terminal_palette.h).
// - mlterm reports a 24-bit colour set as the nearest of its 256 (38;5;16):
//   it gets the palette, not direct colour (colour_path.h).
// - rxvt-unicode ends its answer to a query ended by ST with a bare ESC:
//   the queries end with BEL (terminal_palette.cpp).
// - OSC 104 (reset the palette) is ignored by rxvt-unicode and st and
//   resets mlterm's entry 8 to another grey: the palette is put back entry
//   by entry (terminal_palette.h).
// - konsole grows its window for the 25th row but draws its cells 18 px
//   higher, under its own tool bar (a fault of its own, noted in the matrix).
#pragma once

#include <cstddef>

#include "platform/terminal/colour_modes.h"

namespace velko {

struct TerminalProfile {
  // Colours: the colour path (colour_modes.h, colour_path.h).
  ColourMode colourMode = ColourMode::kTrueColour;
  // SGR as the PC's attribute byte, the dialect of bulletin boards'
  // terminals (ANSI-BBS): the 16 PC colours with the bright foreground as
  // bold (SGR 1) and attribute bit 7 as blink (SGR 5), which those
  // terminals show as blink or, set so, as a bright background; both only
  // switched off by SGR 0. Cells are compared whole (a blank's foreground
  // counts), and the screen is cleared in light grey on black.
  bool pcAttributes = false;

  // Cursor moves beyond CUP: CHA (a column on the same row).
  bool columnMove = true;
  // CUF, CUB, CUD, CUU and VPA, and CUP without parameters, as ANSI has them
  // (terminfo's cuf, cub, cud, cuu, vpa and home): each move is the shortest
  // of them, a parameter of 1 left out.
  bool shortMoves = false;

  // Erasing and editing. EL (to the row's end) is always there.
  bool erasesWithBackground = false;   // erased cells take the current background (bce)
  bool eraseCharacters = true;         // ECH
  bool insertDeleteCharacters = true;  // ICH and DCH: a row's content shifted
  // A character written in the bottom-right cell scrolls the screen (the
  // terminal wraps at once): that cell is only ever erased.
  bool lastCellScrolls = false;

  // The cursor: shaped (DECSCUSR) as the PC's is, or only shown and hidden.
  bool shapesCursor = true;
  // A frame longer than this hides the cursor while its cells are written:
  // a terminal takes a short write at once, and the two sequences cost
  // twelve bytes, about as much as a typed character's echo or a line's
  // step across the screen (most frames) themselves.
  size_t hideCursorAbove = 64;

  // Window operations (XTWINOPS): the window may be asked for 80x25.
  bool asksWindowSize = true;

  // An xterm-like terminal that has every sequence above but the short
  // moves and bce, in a colour mode.
  static TerminalProfile XtermLike(ColourMode mode);
  // The terminals of bulletin boards: only the sequences of the old ANSI
  // drivers (CUP, CUF, CUB, EL, ED, SGR) and the cursor's visibility. Such
  // terminals erase with the current background; on a slow line the
  // cursor's trip shows sooner.
  static TerminalProfile AnsiBbs();
};

}  // namespace velko
