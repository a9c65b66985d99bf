#include "platform/terminal/frame_capture.h"

namespace velko {

Frame CaptureFrame(const EmulatedPc& pc, bool byColourNumber) {
  Frame frame;
  uint32_t colours[16];
  for (uint8_t i = 0; i < 16; ++i) colours[i] = byColourNumber ? i : pc.ColourRgb(i);
  const bool blinkEnabled = pc.BlinkEnabled();
  const uint8_t backgroundMask = blinkEnabled ? 0x07 : 0x0F;
  const uint8_t* text = pc.DisplayedText();
  const unsigned columns = pc.Columns() < kScreenColumns ? pc.Columns() : kScreenColumns;
  for (unsigned row = 0; row < kScreenRows; ++row) {
    for (unsigned column = 0; column < columns; ++column) {
      const uint8_t* cell = text + (row * pc.Columns() + column) * 2;
      CellLook& look = frame.At(column, row);
      look.character = cell[0];
      look.foreground = colours[cell[1] & 0x0F];
      look.background = colours[(cell[1] >> 4) & backgroundMask];
      look.blink = blinkEnabled && (cell[1] & 0x80) != 0;
    }
  }
  const CellPosition cursor = pc.GetCursorPosition();
  frame.cursorColumn = cursor.column;
  frame.cursorRow = cursor.row;
  frame.cursorShape = pc.GetCursorShape();
  return frame;
}

}  // namespace velko
