#include "platform/terminal/frame_encoder.h"

#include <cstring>

#include "platform/common/cp437.h"

namespace velko {
namespace {

// An ASCII stand-in for a glyph that the terminal's character set lacks.
char LookAlike(char32_t cp) {
  if (cp >= 0x2500 && cp <= 0x257F) {
    // Box drawing: horizontal lines, vertical lines, and corners or crossings.
    if (cp == 0x2500 || cp == 0x2550) return '-';
    if (cp == 0x2502 || cp == 0x2551) return '|';
    return '+';
  }
  if (cp >= 0x2580 && cp <= 0x259F) return '#';  // blocks and shades
  if (cp == 0x25A0 || cp == 0x25AC) return '#';
  if (cp == 0x00A0) return ' ';
  if (cp == 0x2219 || cp == 0x00B7 || cp == 0x2022) return '.';
  if (cp == 0x2190 || cp == 0x25C4) return '<';
  if (cp == 0x2192 || cp == 0x25BA) return '>';
  if (cp == 0x2191 || cp == 0x25B2) return '^';
  if (cp == 0x2193 || cp == 0x25BC) return 'v';
  return '?';
}

// The glyphs that show nothing but their background.
constexpr bool IsBlank(uint8_t character) {
  return character == 0x00 || character == ' ' || character == 0xFF;
}

// The blanks a run of erased cells is made of: an erase fills with spaces,
// and a NUL shows as one; 0xFF (a no-break space) is written out.
constexpr bool IsErasedBlank(uint8_t character) { return character == 0x00 || character == ' '; }

// Whether two cells show the same: a blank's foreground and blink are not
// seen.
bool LookAlike(const CellLook& a, const CellLook& b) {
  if (a.character != b.character || a.background != b.background) return false;
  return IsBlank(a.character) || (a.foreground == b.foreground && a.blink == b.blink);
}

constexpr unsigned kLastColumn = kScreenColumns - 1;
// How far a row's content may move to be shifted by the terminal (ICH, DCH)
// instead of written again, and what a shift costs, in cells.
constexpr unsigned kLongestShift = 8;
constexpr unsigned kShiftCostInCells = 4;
// No colour of a frame (they are 0xRRGGBB).
constexpr uint32_t kNoColour = 0xFF000000u;
constexpr unsigned kLastRow = kScreenRows - 1;
constexpr const char kHideCursor[] = "\x1b[?25l";

void AppendCount(std::string& out, unsigned count, char final) {
  out += "\x1b[";
  if (count != 1) out += std::to_string(count);
  out += final;
}

}  // namespace

GlyphTable GlyphTable::Utf8() {
  GlyphTable table;
  for (unsigned byte = 0; byte < 256; ++byte) {
    std::string text;
    AppendUtf8(text, Cp437ToUnicode(static_cast<uint8_t>(byte)));
    std::memcpy(table.glyphs[byte].data(), text.data(), text.size());
  }
  return table;
}

GlyphTable GlyphTable::ForCharacterSet(const std::function<std::size_t(char32_t, char*)>& convert) {
  GlyphTable table;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(byte));
    char buffer[8] = {};
    std::size_t length = cp < 0x7F ? (buffer[0] = static_cast<char>(cp), 1) : convert(cp, buffer);
    bool usable = length > 0 && length <= 4;
    for (std::size_t i = 0; usable && i < length; ++i) {
      const auto b = static_cast<uint8_t>(buffer[i]);
      if (b < 0x20 || b == 0x7F || (length == 1 && b >= 0x80 && b < 0xA0)) usable = false;
    }
    if (!usable) buffer[0] = LookAlike(cp), length = 1;
    std::memcpy(table.glyphs[byte].data(), buffer, length);
  }
  return table;
}

GlyphTable GlyphTable::Cp437() {
  GlyphTable table;
  for (unsigned byte = 0; byte < 256; ++byte) {
    char& glyph = table.glyphs[byte][0];
    if (byte == 0x00 || byte == 0xFF) {
      glyph = ' ';
    } else if (byte < 0x20 || byte == 0x7F) {
      glyph = LookAlike(Cp437ToUnicode(static_cast<uint8_t>(byte)));
    } else {
      glyph = static_cast<char>(byte);
    }
  }
  return table;
}

CursorStyle CursorStyleFor(uint16_t shape, uint8_t column, uint8_t row) {
  // Bit 5 of the start scan line (bit 13 of the shape) switches the cursor
  // off, and 0xFFFF is the usual way to ask for that.
  if (shape == 0xFFFF || (shape & 0x2000) != 0) return CursorStyle::kHidden;
  if (column >= kScreenColumns || row >= kScreenRows) return CursorStyle::kHidden;
  const unsigned start = (shape >> 8) & 0x1F;
  const unsigned end = shape & 0x1F;
  // A few scan lines at the bottom of the cell (the BIOS default is lines 6
  // and 7) look like an underline; anything taller is a block.
  return (end >= start && end - start < 3) ? CursorStyle::kUnderline : CursorStyle::kBlock;
}

void FrameEncoder::SetVisibleArea(unsigned columns, unsigned rows) {
  visibleColumns_ = columns == 0 ? 1 : columns < kScreenColumns ? columns : kScreenColumns;
  visibleRows_ = rows == 0 ? 1 : rows < kScreenRows ? rows : kScreenRows;
  known_ = false;
}

std::string FrameEncoder::Move(unsigned column, unsigned row) const {
  // With the short forms a parameter of 1 is left out, as it is the default.
  auto number = [this](unsigned n) {
    return profile_.shortMoves && n == 1 ? std::string() : std::to_string(n);
  };
  auto sequence = [](const std::string& parameters, char final) {
    return "\x1b[" + parameters + final;
  };
  if (positionKnown_ && row == row_ && !profile_.columnMove) {
    // Without a column move (CHA, unknown to the old drivers of ANSI-BBS):
    // a relative one.
    std::string move;
    AppendCount(move, column > column_ ? column - column_ : column_ - column,
                column > column_ ? 'C' : 'D');
    return move;
  }
  std::string best;
  if ((positionKnown_ || (rowKnown_ && profile_.columnMove)) && row == row_) {
    // Past the last column the column is uncertain, the row is not.
    best = sequence(number(column + 1), 'G');
  } else if (profile_.shortMoves && column == 0) {
    best = sequence(number(row + 1), 'H');
  } else {
    best = sequence(std::to_string(row + 1) + ";" + std::to_string(column + 1), 'H');
  }
  if (!profile_.shortMoves || !positionKnown_) return best;
  // From a known place: along the row, along the column, or both.
  auto shorter = [](const std::string& a, const std::string& b) {
    return b.size() < a.size() ? b : a;
  };
  std::string across;
  if (column != column_) {
    const std::string relative = column > column_ ? sequence(number(column - column_), 'C')
                                                  : sequence(number(column_ - column), 'D');
    across = profile_.columnMove ? shorter(sequence(number(column + 1), 'G'), relative) : relative;
  }
  std::string down;
  if (row != row_) {
    down = shorter(sequence(number(row + 1), 'd'), row > row_ ? sequence(number(row - row_), 'B')
                                                              : sequence(number(row_ - row), 'A'));
  }
  return shorter(best, down + across);
}

void FrameEncoder::MoveTo(unsigned column, unsigned row, std::string& out) {
  if (positionKnown_ && column == column_ && row == row_) return;
  wrapPending_ = false;
  out += Move(column, row);
  positionKnown_ = true;
  rowKnown_ = false;
  column_ = column;
  row_ = row;
}

CellLook FrameEncoder::PenFor(const CellLook& look) const {
  if (!attributesKnown_ || profile_.pcAttributes || !IsBlank(look.character)) return look;
  CellLook pen = attributes_;
  pen.background = look.background;
  return pen;
}

bool FrameEncoder::RewriteGap(const Frame& frame, unsigned column, unsigned row, std::string& out) {
  if (!positionKnown_ || wrapPending_ || row != row_ || column <= column_ || !attributesKnown_) {
    return false;
  }
  const size_t moveLength = Move(column, row).size();
  // Whether the gap's cells show as they should when written with pen, and
  // cost fewer bytes than the move. A blank's foreground and blink are not
  // seen (PC attributes compare cells whole, as ANSI-BBS always has).
  auto fits = [&](const CellLook& pen) {
    size_t length = 0;
    for (unsigned c = column_; c < column; ++c) {
      const CellLook& cell = frame.At(c, row);
      if (cell.background != pen.background) return false;
      if ((profile_.pcAttributes || !IsBlank(cell.character)) &&
          (cell.blink != pen.blink || cell.foreground != pen.foreground)) {
        return false;
      }
      length += std::strlen(glyphs_.glyphs[cell.character].data());
      if (length >= moveLength) return false;
    }
    return true;
  };
  if (!fits(attributes_)) {
    // In the colours of the cell at column, which it needs anyway.
    if (profile_.pcAttributes || !fits(PenFor(frame.At(column, row)))) return false;
    SetLook(frame.At(column, row), out);
  }
  for (unsigned c = column_; c < column; ++c)
    out += glyphs_.glyphs[frame.At(c, row).character].data();
  column_ = column;
  return true;
}

FrameEncoder::Shift FrameEncoder::CheapestShift(const Frame& frame, unsigned row) const {
  const unsigned width = visibleColumns_;
  auto alike = [&](unsigned column, unsigned from) {
    return LookAlike(frame.At(column, row), last_.At(from, row));
  };
  Shift best;
  while (best.first < width && alike(best.first, best.first)) ++best.first;
  if (best.first == width) return best;
  const unsigned first = best.first;
  // unmoved[c]: the cells from c to the row's end that differ where they are.
  std::array<unsigned, kScreenColumns + 1> unmoved{};
  for (unsigned column = width; column-- > 0;) {
    unmoved[column] = unmoved[column + 1] + !alike(column, column);
  }
  // A stretch from first to split moves by distance, the rest of the row
  // (from split on) stays. Right: a delete of distance cells just before
  // split (none when split is the row's end), then an insert at first.
  // Left: a delete at first, then an insert just before split (none at the
  // row's end). The cells the moves blank are counted as written; an insert
  // pushes cells off the terminal's edge, which only the edge of our screen
  // may be (a wider terminal would show them).
  const bool mayInsert = wrapsAfterLastColumn_ || width < kScreenColumns;
  unsigned bestCost = unmoved[first];
  for (unsigned distance = 1; distance <= kLongestShift && first + distance < width; ++distance) {
    unsigned right = 0;  // differing cells of the stretch moved right, up to split
    unsigned left = 0;   // the same, moved left
    for (unsigned split = first + distance; split <= width; ++split) {
      if (split > first + distance) {
        right += !alike(split - 1, split - 1 - distance);
        left += !alike(split - 1 - distance, split - 1);
      }
      // The second sequence costs less than the cells it saves look: those
      // are apart from the rest and cost a move and often a colour each.
      const unsigned sequences = split < width ? kShiftCostInCells + 1 : kShiftCostInCells;
      if (mayInsert) {
        const unsigned cost = distance + right + unmoved[split] + sequences;
        if (cost < bestCost) bestCost = cost, best = Shift{first, distance, split, true};
      }
      if (mayInsert || split == width) {
        const unsigned cost = distance + left + unmoved[split] + sequences;
        if (cost < bestCost) bestCost = cost, best = Shift{first, distance, split, false};
      }
    }
  }
  return best;
}

void FrameEncoder::ApplyShift(const Shift& shift, unsigned row, std::string& out) {
  const unsigned width = visibleColumns_;
  const unsigned first = shift.first, distance = shift.distance, split = shift.split;
  // The cells the terminal blanks take colours of its choosing: marked so
  // that none looks like any cell of a frame, they are written again.
  CellLook unknown;
  unknown.character = 0;
  unknown.background = kNoColour;
  CellLook* cells = &last_.At(0, row);
  if (shift.right) {
    if (split < width) {
      MoveTo(split - distance, row, out);
      AppendCount(out, distance, 'P');
    }
    MoveTo(first, row, out);
    AppendCount(out, distance, '@');
    for (unsigned column = split; column-- > first + distance;) {
      cells[column] = cells[column - distance];
    }
    for (unsigned column = first; column < first + distance; ++column) cells[column] = unknown;
  } else {
    MoveTo(first, row, out);
    AppendCount(out, distance, 'P');
    if (split < width) {
      MoveTo(split - distance, row, out);
      AppendCount(out, distance, '@');
    }
    for (unsigned column = first; column + distance < split; ++column) {
      cells[column] = cells[column + distance];
    }
    for (unsigned column = split - distance; column < split; ++column) cells[column] = unknown;
  }
}

void FrameEncoder::ShiftRow(const Frame& frame, unsigned row, std::string& out) {
  // Not without insert and delete (unknown to the old drivers of ANSI-BBS,
  // and to a vt100).
  if (!profile_.insertDeleteCharacters) return;
  const Shift shift = CheapestShift(frame, row);
  if (shift.distance != 0) ApplyShift(shift, row, out);
}

unsigned FrameEncoder::EraseBlankRun(const Frame& frame, bool full, unsigned column, unsigned row,
                                     std::string& out) {
  if (!profile_.erasesWithBackground) return column;
  const CellLook& first = frame.At(column, row);
  if (!IsErasedBlank(first.character)) return column;
  // The run: blanks in the first one's background (an erased cell shows
  // nothing but the pen's background; PC attributes take cells that look
  // exactly like the first); how many of them would have to be written.
  auto inRun = [&](const CellLook& cell) {
    if (profile_.pcAttributes) return cell == first;
    return IsErasedBlank(cell.character) && cell.background == first.background;
  };
  unsigned end = column;
  unsigned changed = 0;
  while (end < visibleColumns_ && inRun(frame.At(end, row))) {
    const CellLook& was = last_.At(end, row);
    if (full ||
        (profile_.pcAttributes ? frame.At(end, row) != was : !LookAlike(frame.At(end, row), was))) {
      ++changed;
    }
    ++end;
  }
  const bool toRowEnd = end == visibleColumns_;
  // Without ECH only to the row's end; a bottom-right cell that scrolls can
  // only be erased.
  if (!profile_.eraseCharacters && !toRowEnd) return column;
  const bool mustErase = profile_.lastCellScrolls && row == kLastRow &&
                         (full || frame.At(kLastColumn, row) != last_.At(kLastColumn, row));
  // EL costs 3 bytes; ECH 4 or 5, and the cursor stays, so that the next
  // write may need a move of about as much again.
  if (!mustErase && (toRowEnd ? changed < 4 : changed < 12)) return column;
  MoveTo(column, row, out);
  SetLook(first, out);
  if (toRowEnd) {
    out += "\x1b[K";
  } else {
    out += "\x1b[" + std::to_string(end - column) + "X";
  }
  return end;
}

CellLook FrameEncoder::CommonBlank(const Frame& frame) const {
  // Few colours are in use: the first dozen seen are counted, the rest
  // left out.
  constexpr unsigned kCounted = 12;
  std::array<uint32_t, kCounted> colours{};
  std::array<unsigned, kCounted> counts{};
  unsigned seen = 0;
  for (unsigned row = 0; row < visibleRows_; ++row) {
    for (unsigned column = 0; column < visibleColumns_; ++column) {
      const CellLook& cell = frame.At(column, row);
      if (!IsErasedBlank(cell.character)) continue;
      unsigned i = 0;
      while (i < seen && colours[i] != cell.background) ++i;
      if (i == seen) {
        if (seen == kCounted) continue;
        colours[seen++] = cell.background;
      }
      ++counts[i];
    }
  }
  CellLook blank;
  if (seen == 0) return blank;
  unsigned most = 0;
  for (unsigned i = 1; i < seen; ++i) {
    if (counts[i] > counts[most]) most = i;
  }
  blank.background = colours[most];
  return blank;
}

void FrameEncoder::SetLook(const CellLook& look, std::string& out) {
  if (profile_.pcAttributes) {
    SetPcAttributeLook(look, out);
    return;
  }
  std::string parameters;
  auto add = [&parameters](const std::string& p) {
    if (!parameters.empty()) parameters += ';';
    parameters += p;
  };
  // A blank keeps the foreground and blink in force: nothing shows them.
  const CellLook pen = PenFor(look);
  if (!attributesKnown_ || pen.blink != attributes_.blink) add(pen.blink ? "5" : "25");
  if (!attributesKnown_ || pen.foreground != attributes_.foreground) {
    std::string p;
    AppendColourParameters(p, profile_.colourMode, true, pen.foreground);
    add(p);
  }
  if (!attributesKnown_ || pen.background != attributes_.background) {
    std::string p;
    AppendColourParameters(p, profile_.colourMode, false, pen.background);
    add(p);
  }
  if (parameters.empty()) return;
  out += "\x1b[" + parameters + "m";
  attributesKnown_ = true;
  attributes_.blink = pen.blink;
  attributes_.foreground = pen.foreground;
  attributes_.background = pen.background;
}

void FrameEncoder::SetPcAttributeLook(const CellLook& look, std::string& out) {
  const uint8_t foreground = Nearest16(look.foreground);
  const uint8_t background = Nearest8(look.background);
  const auto attribute =
      static_cast<uint8_t>(foreground | (background << 4) | (look.blink ? 0x80 : 0));
  attributes_.blink = look.blink;
  attributes_.foreground = look.foreground;
  attributes_.background = look.background;
  if (attributesKnown_ && attribute == pcAttribute_) return;
  const uint8_t was = pcAttribute_;
  // Bold and blink can only be switched off by SGR 0, which also sets the
  // terminal's own colours: after it both colours are given again, so that a
  // caller whose terminal is not light grey on black sees the PC's.
  const bool reset = !attributesKnown_ || ((was & 0x08) && !(attribute & 0x08)) ||
                     ((was & 0x80) && !(attribute & 0x80));
  std::string parameters = reset ? "0" : "";
  auto add = [&parameters](unsigned p) {
    if (!parameters.empty()) parameters += ';';
    parameters += std::to_string(p);
  };
  if ((attribute & 0x08) && (reset || !(was & 0x08))) add(1);
  if ((attribute & 0x80) && (reset || !(was & 0x80))) add(5);
  if (reset || (attribute & 0x07) != (was & 0x07)) add(30 + AnsiFromPcColour(attribute & 0x07));
  if (reset || (attribute & 0x70) != (was & 0x70)) add(40 + AnsiFromPcColour(background));
  out += "\x1b[" + parameters + "m";
  attributesKnown_ = true;
  pcAttribute_ = attribute;
}

void FrameEncoder::PutCharacter(const Frame& frame, unsigned column, unsigned row,
                                std::string& out) {
  if (wrapPending_ && column == 0 && row == row_ + 1) {
    wrapPending_ = false;
    column_ = 0;
    row_ = row;
    positionKnown_ = true;
  }
  const CellLook& cell = frame.At(column, row);
  if (!RewriteGap(frame, column, row, out)) MoveTo(column, row, out);
  SetLook(cell, out);
  out += glyphs_.glyphs[cell.character].data();
  // After the last column the terminal waits to wrap: the next character
  // lands at the start of the next row, but a move from there is not
  // something to count on.
  if (++column_ >= visibleColumns_) {
    positionKnown_ = false;
    rowKnown_ = true;  // until a character takes the wrap
    wrapPending_ = wrapsAfterLastColumn_;
  }
}

void FrameEncoder::WriteRow(const Frame& frame, unsigned row, bool full, const RowMask& written,
                            std::string& out) {
  for (unsigned column = 0; column < visibleColumns_; ++column) {
    const CellLook& cell = frame.At(column, row);
    if (!full && (written[column] || LookAlike(cell, last_.At(column, row)))) continue;
    if (profile_.lastCellScrolls && column == kLastColumn && row == kLastRow) {
      // Only an erase may reach it, and only a blank can be erased there.
      EraseBlankRun(frame, full, column, row, out);
      continue;
    }
    // Before the wrap is counted on: only a printed character makes the
    // terminal take a pending wrap, an erase would act on the last column of
    // the row above.
    const unsigned afterRun = EraseBlankRun(frame, full, column, row, out);
    if (afterRun != column) {
      column = afterRun - 1;  // the cursor stays where the erase began
      continue;
    }
    PutCharacter(frame, column, row, out);
  }
}

FrameEncoder::TerminalState FrameEncoder::Saved() const {
  return TerminalState{attributesKnown_, attributes_, positionKnown_, rowKnown_,
                       column_,          row_,        wrapPending_};
}

void FrameEncoder::Restore(const TerminalState& state) {
  attributesKnown_ = state.attributesKnown;
  attributes_ = state.attributes;
  positionKnown_ = state.positionKnown;
  rowKnown_ = state.rowKnown;
  column_ = state.column;
  row_ = state.row;
  wrapPending_ = state.wrapPending;
}

void FrameEncoder::WriteRowCheaply(const Frame& frame, unsigned row, std::string& out) {
  const TerminalState before = Saved();
  std::string inOrder;
  WriteRow(frame, row, false, {}, inOrder);
  if (!before.attributesKnown) {
    out += inOrder;
    return;
  }
  // The other order: first the characters the pen in force already has the
  // colours of, then the rest.
  RowMask inPen{};
  bool any = false;
  for (unsigned column = 0; column < visibleColumns_; ++column) {
    const CellLook& cell = frame.At(column, row);
    if (IsBlank(cell.character) || LookAlike(cell, last_.At(column, row))) continue;
    if (cell.foreground == before.attributes.foreground &&
        cell.background == before.attributes.background && cell.blink == before.attributes.blink) {
      inPen[column] = any = true;
    }
  }
  if (!any) {
    out += inOrder;
    return;
  }
  const TerminalState afterInOrder = Saved();
  Restore(before);
  std::string penFirst;
  for (unsigned column = 0; column < visibleColumns_; ++column) {
    if (inPen[column]) PutCharacter(frame, column, row, penFirst);
  }
  WriteRow(frame, row, false, inPen, penFirst);
  if (penFirst.size() < inOrder.size()) {
    out += penFirst;
  } else {
    Restore(afterInOrder);
    out += inOrder;
  }
}

bool FrameEncoder::AnyCellDiffers(const Frame& frame, uint32_t rows) const {
  for (unsigned row = 0; row < visibleRows_; ++row) {
    if (((rows >> row) & 1) == 0) continue;
    for (unsigned column = 0; column < visibleColumns_; ++column) {
      if (!LookAlike(frame.At(column, row), last_.At(column, row))) return true;
    }
  }
  return false;
}

bool FrameEncoder::ClearScreen(const Frame& frame, std::string& out) {
  if (profile_.pcAttributes) {
    // Cleared in light grey on black, the screen already holds every such
    // blank: from here on the frame is a change from a blank one.
    out += "\x1b[0;37;40m\x1b[H\x1b[2J";
    attributesKnown_ = true;
    pcAttribute_ = 0x07;
    attributes_ = CellLook{};
    positionKnown_ = true;
    column_ = row_ = 0;
    last_.cells = Frame{}.cells;
    return false;
  }
  if (profile_.erasesWithBackground) {
    // The screen is cleared in the background most of its blanks have,
    // after a reset of whatever attributes the terminal had, and the frame
    // is then a change from that blank screen.
    out += "\x1b[0m";
    attributesKnown_ = false;
    SetLook(CommonBlank(frame), out);
    out += "\x1b[H\x1b[2J";
    positionKnown_ = true;
    column_ = row_ = 0;
    CellLook cleared = attributes_;
    cleared.character = ' ';
    last_.cells.fill(cleared);
    return false;
  }
  // Reset the attributes first, so that the blanked screen is in the
  // terminal's own colours, and every cell is written after it.
  out += "\x1b[0m\x1b[H\x1b[2J";
  attributesKnown_ = false;
  wrapPending_ = false;
  positionKnown_ = true;
  column_ = row_ = 0;
  return true;
}

void FrameEncoder::WriteRows(const Frame& frame, uint32_t rows, bool full, std::string& out) {
  for (unsigned row = 0; row < visibleRows_; ++row) {
    if (((rows >> row) & 1) == 0) continue;
    if (!full) ShiftRow(frame, row, out);
    if (full || !profile_.shortMoves) {
      WriteRow(frame, row, full, {}, out);
    } else {
      WriteRowCheaply(frame, row, out);
    }
  }
}

void FrameEncoder::PlaceCursor(const Frame& frame, CursorStyle style, bool styleChanged,
                               std::string& out) {
  if (style == CursorStyle::kHidden) {
    if (cursorVisible_) {
      out += kHideCursor;
      cursorVisible_ = false;
    }
    return;
  }
  MoveTo(frame.cursorColumn, frame.cursorRow, out);
  if (styleChanged && profile_.shapesCursor) {
    out += style == CursorStyle::kUnderline ? "\x1b[3 q" : "\x1b[1 q";
  }
  if (!cursorVisible_) {
    out += "\x1b[?25h";
    cursorVisible_ = true;
  }
  if (profile_.shapesCursor) {
    cursorStyle_ = style;
    sentCursorStyle_ = true;
    styleInForce_ = true;
  }
}

void FrameEncoder::Encode(const Frame& frame, std::string& out, uint32_t changedRows) {
  bool full = !known_;
  // A row left out looks as it did in the frame before, which looked as the
  // terminal shows it.
  const uint32_t rows = full ? kEveryRow : changedRows;
  const bool cursorInSight = frame.cursorColumn < visibleColumns_ && frame.cursorRow < visibleRows_;
  const CursorStyle style =
      cursorInSight ? CursorStyleFor(frame.cursorShape, frame.cursorColumn, frame.cursorRow)
                    : CursorStyle::kHidden;
  const bool anyCell = full || AnyCellDiffers(frame, rows);
  const bool cursorMoved = frame.cursorColumn != last_.cursorColumn ||
                           frame.cursorRow != last_.cursorRow || !positionKnown_;
  // Without shaping, the cursor is only shown or hidden.
  const bool styleChanged = !profile_.shapesCursor
                                ? (style != CursorStyle::kHidden) != cursorVisible_
                                : !styleInForce_ || style != cursorStyle_;
  if (!anyCell && !cursorMoved && !styleChanged) return;
  wrapPending_ = false;  // only a character right after the last column may use it

  const size_t bodyStart = out.size();
  const bool hideForBody = anyCell && cursorVisible_;
  if (full) full = ClearScreen(frame, out);
  if (anyCell) WriteRows(frame, rows, full, out);
  if (hideForBody && out.size() - bodyStart > profile_.hideCursorAbove) {
    out.insert(bodyStart, kHideCursor);
    cursorVisible_ = false;
  }
  PlaceCursor(frame, style, styleChanged, out);
  last_ = frame;
  known_ = true;
}

}  // namespace velko
