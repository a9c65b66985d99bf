// The title's tagline, drawn at random from five, and the small random
// generator it is drawn with, seeded from the time of day.
#pragma once

#include <cstdint>

#include "appgen/toolkit/animated_prompt.h"
#include "console/machine.h"

namespace velko {

// A 32-bit linear congruential generator (multiplier 1664525, increment
// 1013904223): integer only, and its high bits are well mixed.
class RandomGenerator {
 public:
  explicit RandomGenerator(uint32_t seed) : state_(seed) {}
  // A number from 0 to range - 1, every value equally likely (range >= 1).
  uint16_t Below(uint16_t range);

 private:
  uint16_t Next16();
  uint32_t state_;
};

// The seed: the BIOS tick count since midnight (0040:006C) mixed with the
// microsecond clock, so two runs in the same tick still differ.
uint32_t TimeOfDaySeed(Machine& machine);

// A tagline number from 1 to 5.
uint8_t DrawTaglineNumber(uint32_t seed);

// Makes the drawn tagline the prompt's only frame; the other frames are left
// as they are.
void PickTagline(Machine& machine, PromptFrames& frames);

}  // namespace velko
