/*
 * Keeps multi-byte values low byte first in the PC's memory and reads them back from there at each
 * use, so whatever a program stores over them counts from then on.
 */
#include "platform/pc/bios_data_area.h"

namespace velko {

bool BiosDataArea::ShapesCursor(uint32_t linear) {
  // The range takes in the bytes between position and shape too.
  const uint32_t start = (uint32_t{segment::kBiosData} << 4) + bios_data::kCursorPosition;
  const uint32_t end = (uint32_t{segment::kBiosData} << 4) + bios_data::kCursorShape + 2;
  return linear >= start && linear < end;
}

void BiosDataArea::SetVideoMode(uint8_t mode) {
  bytes_[bios_data::kVideoMode] = mode;
  SetWord(bios_data::kColumns, 80);
  bytes_[bios_data::kRowsMinusOne] = 24;
  SetCursorPosition(CellPosition{0, 0});
  SetCursorShape(kDefaultCursorShape);
}

void BiosDataArea::SetWord(uint16_t offset, uint16_t value) {
  bytes_[offset] = static_cast<uint8_t>(value & 0xFF);
  bytes_[offset + 1] = static_cast<uint8_t>(value >> 8);
}

uint32_t BiosDataArea::TickCount() const {
  uint32_t ticks = 0;
  for (unsigned i = 0; i < 4; ++i) ticks |= uint32_t{bytes_[bios_data::kTickCount + i]} << (8 * i);
  return ticks;
}

void BiosDataArea::SetTickCount(uint32_t ticks) {
  for (unsigned i = 0; i < 4; ++i) {
    bytes_[bios_data::kTickCount + i] = static_cast<uint8_t>(ticks >> (8 * i));
  }
}

void BiosDataArea::SetTimeOfDay(uint32_t secondsSinceMidnight) {
  // The product needs 64 bits: one hour, 3600 * 1193181 = 4295451600, is already past 32 bits;
  // divided by 65536 it gives 65543 ticks.
  SetTickCount(static_cast<uint32_t>(uint64_t{secondsSinceMidnight} * kTimerClockHz / 65536u));
}

void BiosDataArea::Tick() { SetTickCount(TickCount() + 1); }

}  // namespace velko
