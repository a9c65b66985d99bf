#include "appgen/dialogue/tagline_picker.h"

#include "appgen/dialogue/taglines.h"

namespace velko {

uint16_t RandomGenerator::Next16() {
  state_ = state_ * 1664525u + 1013904223u;
  // The low bits of a power-of-two LCG cycle quickly; the high half does not.
  return static_cast<uint16_t>(state_ >> 16);
}

uint16_t RandomGenerator::Below(uint16_t range) {
  // Drop the top values that would make some results more frequent than
  // others: 65536 is rarely a multiple of range.
  const uint32_t span = uint32_t{0x10000} - uint32_t{0x10000} % range;
  for (;;) {
    const uint16_t value = Next16();
    if (value < span) return static_cast<uint16_t>(value % range);
  }
}

uint32_t TimeOfDaySeed(Machine& machine) {
  const uint32_t ticks =
      machine.ReadWord(segment::kBiosData, bios_data::kTickCount) |
      (uint32_t{machine.ReadWord(segment::kBiosData, bios_data::kTickCount + 2)} << 16);
  return ticks ^ machine.Microseconds();
}

uint8_t DrawTaglineNumber(uint32_t seed) {
  RandomGenerator random(seed);
  return static_cast<uint8_t>(random.Below(kTaglineCount) + 1);
}

void PickTagline(Machine& machine, PromptFrames& frames) {
  frames.frameCount = 1;
  frames.Frame(1) = PascalString(Tagline(DrawTaglineNumber(TimeOfDaySeed(machine))));
}

}  // namespace velko
