// The colour table (DAC) entries 0-63 saved at start-up and written back at a
// brightness level, and the text cursor's shape through the video BIOS.
#pragma once

#include <cstdint>

#include "console/machine.h"

namespace velko {

struct DacEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

// Colour registers 0 to 63 as read at start-up, 6-bit values.
struct SavedPalette {
  static constexpr uint8_t kEntries = 64;
  DacEntry entries[kEntries];
};

// Start and end scan lines 0xFF: the text cursor is off.
inline constexpr uint16_t kHiddenCursorShape = 0xFFFF;

void ReadDacEntry(Machine& machine, uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue);
void WriteDacEntry(Machine& machine, uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
// Reads entries 0 to 63 in turn.
void SavePalette(Machine& machine, SavedPalette& palette);
// Writes every saved entry scaled by level / 63 (63 restores it exactly).
void FadePalette(Machine& machine, const SavedPalette& palette, uint8_t level);

// Returns the shape before the call and switches the cursor off.
uint16_t HideCursor(Machine& machine);
void SetCursorShape(Machine& machine, uint16_t shape);

}  // namespace velko
