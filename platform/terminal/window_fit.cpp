/*
 * Compares the fixed screen with a window's size, decides whether anything with ink lies outside
 * it, and makes the plain text and the resize request. The functions keep no state.
 */
#include "platform/terminal/window_fit.h"

namespace velko {

VisibleArea VisibleAreaFor(int windowColumns, int windowRows) {
  VisibleArea area;
  // A size of 0 or less leaves the full extent, and a larger window is cut to it: 120x24 gives 80
  // columns and 24 rows.
  if (windowColumns > 0 && windowColumns < kScreenColumns) area.columns = windowColumns;
  if (windowRows > 0 && windowRows < kScreenRows) area.rows = windowRows;
  return area;
}

bool IsBlankCell(const CellLook& cell, uint32_t clearedBackground) {
  const bool noInk = cell.character == 0x00 || cell.character == 0x20 || cell.character == 0xFF;
  return noInk && cell.background == clearedBackground;
}

bool ShowsEverything(const Frame& frame, VisibleArea area, uint32_t clearedBackground) {
  for (unsigned row = 0; row < kScreenRows; ++row) {
    // Rows in view are checked from the first hidden column, rows below from column 0.
    for (unsigned column = row < area.rows ? area.columns : 0; column < kScreenColumns; ++column) {
      if (!IsBlankCell(frame.At(column, row), clearedBackground)) return false;
    }
  }
  return true;
}

std::string PlainTextRows(const Frame& frame, const GlyphTable& glyphs) {
  auto inkEnd = [&frame](unsigned row) {
    unsigned end = kScreenColumns;
    while (end > 0) {
      const uint8_t c = frame.At(end - 1, row).character;
      if (c != 0x00 && c != 0x20 && c != 0xFF) break;
      --end;
    }
    return end;
  };
  unsigned first = 0;
  while (first < kScreenRows && inkEnd(first) == 0) ++first;
  // On a blank screen first has reached kScreenRows, so the result is empty. Blank rows between
  // inked ones stay as bare line ends.
  unsigned last = kScreenRows;
  while (last > first && inkEnd(last - 1) == 0) --last;
  std::string out;
  for (unsigned row = first; row < last; ++row) {
    const unsigned end = inkEnd(row);
    for (unsigned column = 0; column < end; ++column) {
      out += glyphs.glyphs[frame.At(column, row).character].data();
    }
    out += "\r\n";
  }
  return out;
}

std::string WindowSizeRequest(int columns, int rows) {
  return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
}

}  // namespace velko
