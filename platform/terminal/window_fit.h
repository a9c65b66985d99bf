// How the 80x25 screen fits a terminal window of another size. A window
// smaller than the screen shows its top-left corner, which is the whole
// picture as long as every cell out of sight is blank (the intro draws
// nothing below its 24th row, so it plays in the 80x24 window most
// emulators open with). Only while something would be cut off does the
// window get a notice instead, and a program that ends then has its last
// screen printed as plain text below the notice. Pure.
#pragma once

#include <string>

#include "platform/terminal/frame_encoder.h"

namespace velko {

// The part of the screen a window of columns x rows shows.
struct VisibleArea {
  unsigned columns = kScreenColumns;
  unsigned rows = kScreenRows;
};
VisibleArea VisibleAreaFor(int windowColumns, int windowRows);

// A cell that looks like the cleared screen: no ink (NUL, space or the
// no-break space) on the background of cleared cells.
bool IsBlankCell(const CellLook& cell, uint32_t clearedBackground);

// Whether the cells outside the area are all blank, so that the window
// shows everything there is to see.
bool ShowsEverything(const Frame& frame, VisibleArea area, uint32_t clearedBackground);

// The screen's rows from the first to the last with ink, each without its
// trailing blanks and ended by CR LF, in the terminal's character set.
std::string PlainTextRows(const Frame& frame, const GlyphTable& glyphs);

// XTWINOPS: asks the emulator to make its window columns x rows of
// characters (CSI 8;rows;columns t); emulators that do not allow it ignore it.
std::string WindowSizeRequest(int columns, int rows);

}  // namespace velko
