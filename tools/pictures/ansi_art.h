// ANSI art as the kit shows it: the bytes of an .ANS file up to its end (the
// SAUCE record, its comment block and the DOS end-of-file mark cut off),
// drawn through appgen's own ANSI device on a headless screen tall enough
// that nothing scrolls away, and cut to the rows the art covers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velko {

// The screen the art is drawn on has this many rows (the most the BIOS row
// count can say); its last row is kept for the cursor that the art's last
// line end leaves there, so the tallest art drawn is one row less.
inline constexpr int kAnsiArtScreenRows = 255;
inline constexpr int kTallestAnsiArt = kAnsiArtScreenRows - 1;

// What the SAUCE record at the end of a file says, where there is one.
struct SauceRecord {
  bool present = false;
  unsigned columns = 0;  // the art's width (TInfo1 of a character file), 0 when unknown
  unsigned rows = 0;     // its height (TInfo2), 0 when unknown
};

SauceRecord ReadSauce(std::string_view file);

// The bytes to interpret: the file without its SAUCE record and comment
// block, up to its first end-of-file mark (0x1A).
std::string_view AnsiArtText(std::string_view file);

// Whether a path names ANSI art: it ends in ".ans", in any case.
bool IsAnsiArtPath(std::string_view path);

struct AnsiArtScreen {
  int rows = 0;
  std::vector<uint8_t> cells;  // rows x 80 cells of character and attribute
};

// Draws the text on a fresh console (light grey on black) through the ANSI
// device. The result has the rows down to the lowest one with something
// visible on it or with the cursor inside a line; an error message instead
// when the art is taller than kTallestAnsiArt.
std::variant<AnsiArtScreen, std::string> DrawAnsiArt(std::string_view text);

}  // namespace velko
