// The headless machine's text screen in the byte layout of B800:0000-0F9F,
// to compare with the screens that the DOSBox harness records.
#pragma once

#include "platform/headless/headless_machine.h"
#include "tests/dos/dosbox_harness.h"

namespace velko::dosbox {

inline Screen ScreenOf(const HeadlessMachine& machine) {
  Screen screen{};
  for (uint8_t row = 0; row < 25; ++row) {
    for (uint8_t column = 0; column < 80; ++column) {
      const size_t at = (row * 80u + column) * 2u;
      screen[at] = machine.Character(column, row);
      screen[at + 1] = machine.Attribute(column, row);
    }
  }
  return screen;
}

}  // namespace velko::dosbox
