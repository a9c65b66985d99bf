// Stand-in until the ANSI device lands.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace velko {

class AnsiDevice {
 public:
  explicit AnsiDevice(Console& console) : console_(console) {}
  void StartAnsiDevice() {}
  void AnsiPutChar(uint8_t ch) { console_.Output().Write(ch); }

 private:
  Console& console_;
};

}  // namespace velko
