/*
 * Turns a text frame into RGBA pixels, and works out from a time in microseconds which half of
 * each blink cycle applies. BlinkPhaseAt and NextBlinkChange count frames through the same
 * FrameAt, so the moment one returns already shows the new phase in the other. Draw takes the
 * phase as given and keeps no state between calls, so the caller decides when to redraw.
 */
#include "platform/web/text_screen_raster.h"

namespace velko {
namespace {

constexpr uint64_t kFramesPerSecond = 70;  // mode 3: 400 lines at 70 Hz
constexpr uint64_t kCursorFrames = 8;      // frames per half cycle
constexpr uint64_t kCharacterFrames = 16;

uint64_t FrameAt(uint64_t microseconds) { return microseconds * kFramesPerSecond / 1000000u; }

inline void Put(uint8_t* pixel, uint32_t rgb) {
  pixel[0] = static_cast<uint8_t>(rgb >> 16);
  pixel[1] = static_cast<uint8_t>(rgb >> 8);
  pixel[2] = static_cast<uint8_t>(rgb);
  pixel[3] = 0xFF;
}

}  // namespace

std::optional<CursorLines> CursorLinesFor(uint16_t shape) {
  const unsigned startByte = shape >> 8;
  if (startByte & 0x20) return std::nullopt;
  unsigned first = startByte & 0x1F;
  unsigned last = shape & 0x1F;
  // Only when both lines fit an 8-line cell is the shape stretched: 0-7 becomes 0-14, while 13-14
  // is taken as it is.
  if (first <= 7 && last <= 7) {
    first = first == 0 ? 0 : first * 2 + 1;
    last = last * 2;
  }
  if (first > last || first >= kGlyphRows) return std::nullopt;
  if (last >= kGlyphRows) last = kGlyphRows - 1;
  return CursorLines{static_cast<uint8_t>(first), static_cast<uint8_t>(last)};
}

BlinkPhase BlinkPhaseAt(uint64_t microseconds) {
  const uint64_t frame = FrameAt(microseconds);
  return BlinkPhase{(frame / kCursorFrames) % 2 == 0, (frame / kCharacterFrames) % 2 == 0};
}

uint64_t NextBlinkChange(uint64_t microseconds) {
  // Both cycles change on multiples of the cursor's half cycle.
  const uint64_t next = (FrameAt(microseconds) / kCursorFrames + 1) * kCursorFrames;
  // Rounded up because FrameAt rounds down: frame 8 begins at 114285.7, and 114285 would still
  // count as frame 7, so the caller would wake before the change.
  return (next * 1000000u + kFramesPerSecond - 1) / kFramesPerSecond;
}

void TextScreenRaster::Draw(const Frame& frame, bool lineGraphics, BlinkPhase phase,
                            uint8_t* rgba) const {
  const std::optional<CursorLines> cursor =
      phase.cursorShown && frame.cursorColumn < kScreenColumns && frame.cursorRow < kScreenRows
          ? CursorLinesFor(frame.cursorShape)
          : std::nullopt;
  for (unsigned row = 0; row < kScreenRows; ++row) {
    for (unsigned column = 0; column < kScreenColumns; ++column) {
      const CellLook& look = frame.At(column, row);
      const uint8_t* glyph = glyphs_[look.character];
      const bool ninthRepeats = lineGraphics && look.character >= 0xC0 && look.character <= 0xDF;
      const bool foregroundShown = !look.blink || phase.charactersShown;
      const bool cursorHere = cursor && frame.cursorColumn == column && frame.cursorRow == row;
      for (unsigned line = 0; line < kCellHeight; ++line) {
        // Nine dots: the glyph's eight, then the ninth.
        unsigned dots = static_cast<unsigned>(glyph[line]) << 1;
        if (ninthRepeats) dots |= glyph[line] & 1u;
        if (!foregroundShown) dots = 0;
        // Comes after the blink test, so the cursor shows over a hidden character, and it fills
        // the ninth dot too.
        if (cursorHere && line >= cursor->first && line <= cursor->last) dots = 0x1FF;
        uint8_t* pixel = rgba + (((row * kCellHeight + line) * kWidth) + column * kCellWidth) * 4;
        for (unsigned dot = 0; dot < kCellWidth; ++dot, pixel += 4) {
          Put(pixel, (dots & (0x100u >> dot)) ? look.foreground : look.background);
        }
      }
    }
  }
}

}  // namespace velko
