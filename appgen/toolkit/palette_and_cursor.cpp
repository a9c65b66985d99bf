/*
 * Copies colours between the DAC and a SavedPalette, and switches the cursor shape. SavePalette
 * must come before FadePalette, which scales the saved values, not the current registers, so
 * repeated fades add no rounding loss.
 */
#include "appgen/toolkit/palette_and_cursor.h"

namespace velko {

void ReadDacEntry(Machine& machine, uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue) {
  // One index write serves three data reads: the DAC steps from red to green to blue by itself, so
  // their order must stay.
  machine.OutPort(io_port::kDacReadIndex, index);
  red = machine.InPort(io_port::kDacData);
  green = machine.InPort(io_port::kDacData);
  blue = machine.InPort(io_port::kDacData);
}

void WriteDacEntry(Machine& machine, uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  machine.OutPort(io_port::kDacWriteIndex, index);
  machine.OutPort(io_port::kDacData, red);
  machine.OutPort(io_port::kDacData, green);
  machine.OutPort(io_port::kDacData, blue);
}

void SavePalette(Machine& machine, SavedPalette& palette) {
  for (uint8_t i = 0; i < SavedPalette::kEntries; ++i) {
    DacEntry& entry = palette.entries[i];
    ReadDacEntry(machine, i, entry.red, entry.green, entry.blue);
  }
}

void FadePalette(Machine& machine, const SavedPalette& palette, uint8_t level) {
  // The product is at most 63 * 255, so 16 bits suffice.
  auto scale = [level](uint8_t value) {
    // The division truncates: value 40 at level 32 gives 1280 / 63 = 20.
    return static_cast<uint8_t>(static_cast<uint16_t>(value * level) / 63u);
  };
  for (uint8_t i = 0; i < SavedPalette::kEntries; ++i) {
    const DacEntry& entry = palette.entries[i];
    WriteDacEntry(machine, i, scale(entry.red), scale(entry.green), scale(entry.blue));
  }
}

uint16_t HideCursor(Machine& machine) {
  // Read first, because the next call overwrites the shape.
  const uint16_t shape = machine.GetCursorShape();
  machine.SetCursorShape(kHiddenCursorShape);
  return shape;
}

void SetCursorShape(Machine& machine, uint16_t shape) { machine.SetCursorShape(shape); }

}  // namespace velko
