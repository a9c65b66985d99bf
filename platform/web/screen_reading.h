// What a screen reader is told about the text screen: the page shows it as
// text beside the canvas (which assistive technology cannot read). A
// program's own reading names its forms' fields and menus; what no reading
// recognises is offered as the screen's readable lines.
//
// A reading is JSON for the page (page_reading.js):
//   {"kind":"screen","lines":["...",...]}
//   {"kind":"form","fields":[{"label":"...","value":"...",
//                             "row":R,"column":C,"width":W},...],"current":N}
//   {"kind":"menu","items":["...",...],"current":N,"row":R,"column":C,"width":W}
// with "current" the index of the field being edited or of the highlighted
// item (-1: none); where each field stands (row and column from 0) and
// where the menu's first item does, the others below it, so that a tap
// there can go to it. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/machine.h"

namespace velko {

// The displayed 80x25 text cells, (CP437 character, attribute) pairs, and
// the cursor.
struct TextScreenView {
  static constexpr uint8_t kColumns = 80;
  static constexpr uint8_t kRows = 25;
  const uint8_t* cells = nullptr;
  CellPosition cursor;
  uint8_t Character(uint8_t column, uint8_t row) const {
    return cells[(row * kColumns + column) * 2];
  }
  uint8_t Attribute(uint8_t column, uint8_t row) const {
    return cells[(row * kColumns + column) * 2 + 1];
  }
  // Whether the CP437 text stands at column of row.
  bool Shows(uint8_t column, uint8_t row, std::string_view text) const;
};

// A program's reading of its screen: JSON as above, or "" when it does not
// recognise the screen.
using ScreenReading = std::function<std::string(const TextScreenView&)>;

// The rows that hold words, as UTF-8: letters, digits and punctuation kept,
// line drawing, blocks and symbols dropped, runs of spaces made one, rows
// with fewer than two letters or digits left out.
std::vector<std::string> ReadableLines(const TextScreenView& screen);

// The reading of any screen: {"kind":"screen","lines":ReadableLines}.
std::string ReadScreenLines(const TextScreenView& screen);

// CP437 bytes as a JSON string (quoted, escaped, UTF-8).
void AppendJsonText(std::string& out, std::string_view cp437);

// A whole number in JSON (std::to_string would bring printf's formatting
// into the page's program, some kilobytes for a few small numbers).
void AppendJsonNumber(std::string& out, int number);

}  // namespace velko
