#include "appgen/toolkit/direct_screen_writer.h"

namespace velko {

void WriteAt(Machine& machine, uint8_t column, uint8_t row, uint8_t attribute, PascalString text) {
  text.Truncate(80);
  if (text.Empty()) return;
  // row * 80 is a product of two bytes; the sum stays within 16 bits.
  uint16_t offset = static_cast<uint16_t>((uint16_t{row} * 80u + column) * 2u);
  const uint8_t mode = machine.ReadByte(segment::kBiosData, bios_data::kVideoMode);
  if (mode == kMonochromeMode) {
    for (uint8_t i = 0; i < text.Length(); ++i) {
      machine.WriteWord(segment::kMonochromeText, offset,
                        static_cast<uint16_t>((attribute << 8) | text[i]));
      offset = static_cast<uint16_t>(offset + 2);
    }
    return;
  }
  for (uint8_t i = 0; i < text.Length(); ++i) {
    // Let a retrace in progress pass, then store at the start of the next
    // one, with interrupts masked so that the store lands inside it.
    while ((machine.InPort(io_port::kInputStatus) & 0x01) != 0) {
    }
    machine.DisableInterrupts();
    while ((machine.InPort(io_port::kInputStatus) & 0x01) == 0) {
    }
    machine.WriteWord(segment::kColourText, offset,
                      static_cast<uint16_t>((attribute << 8) | text[i]));
    machine.EnableInterrupts();
    offset = static_cast<uint16_t>(offset + 2);
  }
}

}  // namespace velko
