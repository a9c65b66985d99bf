// Turns a picture of the 80x25 text screen into the bytes that bring a
// terminal from the last picture sent to this one: only changed cells, SGR
// changes as deltas, runs of blanks erased, a row whose content moved
// shifted in place, the cursor hidden while the cells of a long frame are
// written, and then placed, shaped and shown as the emulated cursor is.
// Which moves, erases and shifts it may use is the terminal's profile
// (terminal_profile.h): nothing is sent that the profile lacks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/terminal/colour_modes.h"
#include "platform/terminal/terminal_profile.h"

namespace velko {

inline constexpr uint8_t kScreenColumns = 80;
inline constexpr uint8_t kScreenRows = 25;

struct CellLook {
  uint8_t character = ' ';  // CP437
  bool blink = false;
  uint32_t foreground = 0xAAAAAA;  // 0xRRGGBB
  uint32_t background = 0;
  bool operator==(const CellLook&) const = default;
};

struct Frame {
  std::array<CellLook, kScreenColumns * kScreenRows> cells{};
  uint8_t cursorColumn = 0;
  uint8_t cursorRow = 0;
  uint16_t cursorShape = 0x0607;  // start scan line in the high byte, end in the low
  CellLook& At(unsigned column, unsigned row) { return cells[row * kScreenColumns + column]; }
  const CellLook& At(unsigned column, unsigned row) const {
    return cells[row * kScreenColumns + column];
  }
};

// How the terminal shows each CP437 byte: at most 4 bytes of its character
// set, never a control byte.
struct GlyphTable {
  std::array<std::array<char, 5>, 256> glyphs{};  // NUL-terminated
  static GlyphTable Utf8();
  // For a terminal whose character set is not UTF-8: convert(codePoint,
  // buffer) writes the character's bytes in that set and returns their
  // count, or 0 when the set has no such character; those bytes get an
  // ASCII look-alike (+ - | # and the like).
  static GlyphTable ForCharacterSet(const std::function<std::size_t(char32_t, char*)>& convert);
  // For a terminal that shows CP437 itself (the terminals of bulletin
  // boards): every byte as it is, except the control range and 0x7F, which
  // such terminals act on or drop and so get ASCII look-alikes, and 0x00 and
  // 0xFF, which are blanks and go as spaces (0xFF would be a telnet command).
  static GlyphTable Cp437();
};

// The cursor as a terminal shows it: visible or not (DECTCEM), and a block or
// an underline (DECSCUSR).
enum class CursorStyle { kHidden, kUnderline, kBlock };
CursorStyle CursorStyleFor(uint16_t shape, uint8_t column, uint8_t row);

class FrameEncoder {
 public:
  // Sends only what the profile has (terminal_profile.h).
  FrameEncoder(const TerminalProfile& profile, const GlyphTable& glyphs)
      : profile_(profile), glyphs_(glyphs) {}

  // Appends what changes the terminal from the last encoded frame to this
  // one; nothing when they look the same. changedRows (bit n for row n):
  // the rows that may differ from the frame given last; the others must be
  // the same, and are not looked at.
  static constexpr uint32_t kEveryRow = (1u << kScreenRows) - 1;
  void Encode(const Frame& frame, std::string& out, uint32_t changedRows = kEveryRow);
  // The terminal's content is unknown (start, resize, resume): the next
  // Encode clears the screen and sends every cell.
  void Invalidate() { known_ = false; }
  // Whether a character printed in the last column makes the next one start
  // the next row: true when the terminal is exactly 80 columns wide (it
  // wraps there), which saves a move per row.
  void SetWrapsAfterLastColumn(bool wraps) { wrapsAfterLastColumn_ = wraps; }
  // The part of the screen that the terminal's window shows (a window
  // smaller than 80x25 shows the top-left corner): only those cells are
  // sent, and a cursor outside them is hidden. Starts as the whole screen.
  void SetVisibleArea(unsigned columns, unsigned rows);
  // Another way of giving colours (the terminal's palette has become
  // usable): the next Encode sends every cell.
  void SetColourMode(ColourMode mode) {
    profile_.colourMode = mode;
    known_ = false;
  }
  // Whether the cursor is shaped (DECSCUSR) as the PC's is, or only shown
  // and hidden: a terminal whose cursor style nothing could put back at the
  // end is left with its own.
  void SetShapesCursor(bool shapes) {
    profile_.shapesCursor = shapes;
    styleInForce_ = false;
  }
  // Whether a cursor shape was ever sent, so the end can reset it.
  bool ChangedCursorShape() const { return sentCursorStyle_; }
  // The terminal's cursor is as found again (a suspend put it back, shown):
  // the next frame shapes it anew.
  void ForgetCursor() {
    styleInForce_ = false;
    cursorVisible_ = true;
  }

 private:
  // The cells of a row, as a set.
  using RowMask = std::array<bool, kScreenColumns>;
  // The terminal's cursor and attributes after the bytes so far, to try two
  // ways of writing a row and keep the shorter.
  struct TerminalState {
    bool attributesKnown;
    CellLook attributes;
    bool positionKnown, rowKnown;
    unsigned column, row;
    bool wrapPending;
  };
  TerminalState Saved() const;
  void Restore(const TerminalState& state);
  // Writes the changed cells of a row (every cell when full) from left to
  // right, erasing runs of blanks where that is shorter; leaves out the
  // cells in written.
  void WriteRow(const Frame& frame, unsigned row, bool full, const RowMask& written,
                std::string& out);
  // Writes the changed cells of a row in whichever order is shorter: from
  // left to right, or first the characters in the colours in force (a
  // typed character's echo before the field's next cell), then the rest.
  // Only with the short moves, which make the jumps back and forth cheap.
  void WriteRowCheaply(const Frame& frame, unsigned row, std::string& out);
  // Writes one cell as a character, from wherever the cursor is.
  void PutCharacter(const Frame& frame, unsigned column, unsigned row, std::string& out);
  void MoveTo(unsigned column, unsigned row, std::string& out);
  // The bytes that take the cursor from where it is to column and row.
  std::string Move(unsigned column, unsigned row) const;
  // The attributes in force after SetLook(look): a blank leaves the
  // foreground and blink as they are, since nothing shows them.
  CellLook PenFor(const CellLook& look) const;
  // Gets the cursor to column on its row by writing the few unchanged cells
  // in between again, when that is shorter than a move and the cells take
  // the attributes in force or those of the cell at column (which are then
  // set first); returns whether it did.
  bool RewriteGap(const Frame& frame, unsigned column, unsigned row, std::string& out);
  // When a row's content has moved sideways by a few cells (a line that
  // glides), has the terminal move it (insert or delete characters at the
  // first changed cell) where that leaves fewer cells to write.
  void ShiftRow(const Frame& frame, unsigned row, std::string& out);
  // A move of the cells from first (the first changed one) to split by
  // distance (none: 0), to the right (insert at first) or the left.
  struct Shift {
    unsigned first = 0, distance = 0, split = 0;
    bool right = false;
  };
  // The shift that leaves the fewest cells to write, cheaper than none.
  Shift CheapestShift(const Frame& frame, unsigned row) const;
  // Sends the shift and moves the row's cells of the last frame with it.
  void ApplyShift(const Shift& shift, unsigned row, std::string& out);
  // Erases the run of blanks that starts at column when that is shorter than
  // writing it; returns the column after the run, or column when it did not.
  unsigned EraseBlankRun(const Frame& frame, bool full, unsigned column, unsigned row,
                         std::string& out);
  // The blank (in light grey, as a cleared PC screen is) whose background
  // most of the frame's blanks have, to clear the screen in.
  CellLook CommonBlank(const Frame& frame) const;
  // The steps of Encode: whether a cell of the rows differs from the last
  // frame's; the screen cleared for a full frame (returns whether every
  // cell must still be written); the rows' changes; the cursor placed,
  // shaped and shown or hidden.
  bool AnyCellDiffers(const Frame& frame, uint32_t rows) const;
  bool ClearScreen(const Frame& frame, std::string& out);
  void WriteRows(const Frame& frame, uint32_t rows, bool full, std::string& out);
  void PlaceCursor(const Frame& frame, CursorStyle style, bool styleChanged, std::string& out);
  void SetLook(const CellLook& look, std::string& out);
  void SetPcAttributeLook(const CellLook& look, std::string& out);

  TerminalProfile profile_;
  const GlyphTable& glyphs_;
  bool known_ = false;
  Frame last_{};
  // The terminal's state after the last encoded bytes.
  bool attributesKnown_ = false;
  CellLook attributes_{};  // blink and colours in force (character unused)
  bool positionKnown_ = false;
  // The column is uncertain (just past the last one) but the row is row_.
  bool rowKnown_ = false;
  unsigned column_ = 0, row_ = 0;
  // Just printed the last column of row_: the next character goes to the
  // start of the next row by the terminal's own wrap.
  bool wrapPending_ = false;
  bool wrapsAfterLastColumn_ = false;
  unsigned visibleColumns_ = kScreenColumns;
  unsigned visibleRows_ = kScreenRows;
  uint8_t pcAttribute_ = 0x07;  // the PC attribute in force, with pcAttributes
  bool cursorVisible_ = true;   // as the terminal was found
  bool sentCursorStyle_ = false;
  bool styleInForce_ = false;  // the terminal shows cursorStyle_
  CursorStyle cursorStyle_ = CursorStyle::kBlock;
};

}  // namespace velko
