// Draws the text screen as the VGA puts it on the monitor in mode 3: 720 x
// 400 dots, 80 x 25 cells of 9 x 16 dots, the glyphs of the character
// generator in each cell's colours, blinking characters and the cursor.
//
// The ninth dot of each cell is the background, except for the line and
// block characters 0xC0-0xDF, whose eighth dot repeats there (line graphics,
// on in mode 3), so that box frames and blocks join without gaps.
// Character blink and the cursor blink run from the vertical retrace count
// (70 a second in this mode): the cursor toggles every 8 frames, blinking
// characters every 16.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/terminal/frame_encoder.h"
#include "platform/web/font/vga_font.h"

namespace velko {

// The scan lines of the 16-line cell that the cursor covers, first and last,
// for a cursor shape as INT 10h function 01h takes it (start line in the
// high byte, end line in the low byte). The VGA BIOS's cursor emulation
// turns the 8-line shapes that CGA programs give into lines of the taller
// cell: 6-7, the default underline, becomes 13-14. Bit 5 of the start line
// switches the cursor off, and so does a start below the end.
struct CursorLines {
  uint8_t first = 0;
  uint8_t last = 0;
  bool operator==(const CursorLines&) const = default;
};
std::optional<CursorLines> CursorLinesFor(uint16_t shape);

// Which halves of the blink cycles a moment falls in.
struct BlinkPhase {
  bool cursorShown = true;
  bool charactersShown = true;  // blinking characters show their foreground
  bool operator==(const BlinkPhase&) const = default;
};
BlinkPhase BlinkPhaseAt(uint64_t microseconds);
// The next moment after microseconds at which either phase changes.
uint64_t NextBlinkChange(uint64_t microseconds);

class TextScreenRaster {
 public:
  static constexpr unsigned kCellWidth = 9;
  static constexpr unsigned kCellHeight = kGlyphRows;
  static constexpr unsigned kWidth = kScreenColumns * kCellWidth;  // 720
  static constexpr unsigned kHeight = kScreenRows * kCellHeight;   // 400

  explicit TextScreenRaster(const GlyphSet& glyphs) : glyphs_(glyphs) {}

  // Draws the whole screen into RGBA pixels (kWidth * kHeight * 4 bytes,
  // row by row, opaque).
  void Draw(const Frame& frame, bool lineGraphics, BlinkPhase phase, uint8_t* rgba) const;

 private:
  const GlyphSet& glyphs_;
};

// A screen's worth of RGBA pixels.
using RgbaPixels = std::vector<uint8_t>;
inline RgbaPixels MakeScreenPixels() {
  return RgbaPixels(TextScreenRaster::kWidth * TextScreenRaster::kHeight * 4, 0);
}

}  // namespace velko
