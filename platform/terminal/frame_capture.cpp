/*
 * Copies the emulated PC's text buffer into a frame, turning attribute bytes into colours. Both
 * ways in first gather the settings that apply to the whole screen, then copy rows, then the
 * cursor. The one-off capture copies each row; the capturer keeps its frame and the settings it
 * was made with, and copies only the changed rows while those settings still match.
 */
#include "platform/terminal/frame_capture.h"

namespace velko {
namespace {

// Read once per capture, so that the 16 colours are not looked up again for each cell; text points
// into the PC's own buffer.
struct CaptureSettings {
  std::array<uint32_t, 16> colours;
  bool blinkEnabled;
  const uint8_t* text;
  uint8_t columns;  // the row length in the buffer
};

CaptureSettings SettingsOf(const EmulatedPc& pc, bool byColourNumber) {
  CaptureSettings settings{};
  for (uint8_t i = 0; i < 16; ++i) settings.colours[i] = byColourNumber ? i : pc.ColourRgb(i);
  settings.blinkEnabled = pc.BlinkEnabled();
  settings.text = pc.DisplayedText();
  settings.columns = pc.Columns();
  return settings;
}

void CaptureRow(const CaptureSettings& settings, unsigned row, Frame& frame) {
  // Attribute 0x9E has foreground 14; its background is 9 with blinking off, or 1 and a blinking
  // cell with it on.
  const uint8_t backgroundMask = settings.blinkEnabled ? 0x07 : 0x0F;
  const unsigned columns = settings.columns < kScreenColumns ? settings.columns : kScreenColumns;
  // The step between rows is the buffer's own row length, at two bytes a cell, even where fewer
  // columns are copied.
  const uint8_t* cell = settings.text + row * settings.columns * 2;
  for (unsigned column = 0; column < columns; ++column, cell += 2) {
    CellLook& look = frame.At(column, row);
    look.character = cell[0];
    look.foreground = settings.colours[cell[1] & 0x0F];
    look.background = settings.colours[(cell[1] >> 4) & backgroundMask];
    look.blink = settings.blinkEnabled && (cell[1] & 0x80) != 0;
  }
}

void CaptureCursor(const EmulatedPc& pc, Frame& frame) {
  const CellPosition cursor = pc.GetCursorPosition();
  frame.cursorColumn = cursor.column;
  frame.cursorRow = cursor.row;
  frame.cursorShape = pc.GetCursorShape();
}

}  // namespace

Frame CaptureFrame(const EmulatedPc& pc, bool byColourNumber) {
  Frame frame;
  const CaptureSettings settings = SettingsOf(pc, byColourNumber);
  for (unsigned row = 0; row < kScreenRows; ++row) CaptureRow(settings, row, frame);
  CaptureCursor(pc, frame);
  return frame;
}

uint32_t FrameCapturer::Capture(EmulatedPc& pc, bool byColourNumber) {
  constexpr uint32_t kEveryRow = (1u << kScreenRows) - 1;
  const CaptureSettings settings = SettingsOf(pc, byColourNumber);
  // The mask keeps one bit for each screen row and drops the bits above.
  uint32_t rows = pc.TakeChangedTextRows() & kEveryRow;
  // The buffer is compared by address alone; what is stored inside it shows up through the changed
  // rows.
  if (!taken_ || byColourNumber != byColourNumber_ || settings.blinkEnabled != blinkEnabled_ ||
      settings.text != text_ || settings.columns != columns_ || settings.colours != colours_) {
    // A shorter row length leaves the cells past it blank, as a new frame has them.
    if (settings.columns != columns_) frame_.cells = Frame{}.cells;
    rows = kEveryRow;
    taken_ = true;
    byColourNumber_ = byColourNumber;
    blinkEnabled_ = settings.blinkEnabled;
    text_ = settings.text;
    columns_ = settings.columns;
    colours_ = settings.colours;
  }
  for (unsigned row = 0; row < kScreenRows; ++row) {
    if ((rows >> row) & 1) CaptureRow(settings, row, frame_);
  }
  // The cursor is refreshed on each call, but a move of it does not show in the returned rows.
  CaptureCursor(pc, frame_);
  return rows;
}

}  // namespace velko
