// The BIOS data area at segment 0x0040: the bytes in which the BIOS keeps the
// video mode, the screen size, the cursor of display page 0 and the timer
// tick count. Programs read them straight from memory, so this is a view of
// the PC's memory, not a copy: the video BIOS services and the timer
// interrupt keep them up to date here as the real BIOS does.
#pragma once

#include <cstdint>

#include "console/machine.h"

namespace velko {

class BiosDataArea {
 public:
  // Mode 3's cursor: scan lines 6 to 7 of the 8-line character cell.
  static constexpr uint16_t kDefaultCursorShape = 0x0607;

  // memory: the PC's first megabyte.
  explicit BiosDataArea(uint8_t* memory) : bytes_(memory + (uint32_t{segment::kBiosData} << 4)) {}

  // Whether a store at this linear address can change what the screen shows
  // (the cursor's position or shape).
  static bool ShapesCursor(uint32_t linear);

  // What a mode set leaves: the mode, 80 columns, 25 rows, the cursor at the
  // top left in its default shape.
  void SetVideoMode(uint8_t mode);
  uint8_t VideoMode() const { return bytes_[bios_data::kVideoMode]; }
  uint8_t Columns() const { return bytes_[bios_data::kColumns]; }
  uint8_t Rows() const { return static_cast<uint8_t>(bytes_[bios_data::kRowsMinusOne] + 1); }
  void SetRows(uint8_t rows) { bytes_[bios_data::kRowsMinusOne] = static_cast<uint8_t>(rows - 1); }

  // Here rather than out of line: the ANSI device reads and places the
  // cursor for every sequence and every run of text.
  CellPosition CursorPosition() const {
    return CellPosition{bytes_[bios_data::kCursorPosition], bytes_[bios_data::kCursorPosition + 1]};
  }
  void SetCursorPosition(CellPosition position) {
    bytes_[bios_data::kCursorPosition] = position.column;
    bytes_[bios_data::kCursorPosition + 1] = position.row;
  }
  uint16_t CursorShape() const { return Word(bios_data::kCursorShape); }
  void SetCursorShape(uint16_t shape) { SetWord(bios_data::kCursorShape, shape); }

  // The tick count, as the BIOS sets it at boot: timer ticks since midnight
  // (1193181 / 65536 = 18.2065 a second).
  void SetTimeOfDay(uint32_t secondsSinceMidnight);
  // What the BIOS's timer interrupt does: one more tick.
  void Tick();

 private:
  uint16_t Word(uint16_t offset) const {
    return static_cast<uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
  }
  void SetWord(uint16_t offset, uint16_t value);
  uint32_t TickCount() const;
  void SetTickCount(uint32_t ticks);

  uint8_t* bytes_;
};

}  // namespace velko
