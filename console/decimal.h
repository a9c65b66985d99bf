// A number written in decimal, for the run-time error report, the names of
// kept files and the sequences a signal handler sends: no library call, no
// allocation, no locale and no static state, so it is safe inside a signal
// handler and in the freestanding DOS build alike.
#pragma once

#include <cstdint>

namespace velko {

// The most digits a 32-bit number takes.
inline constexpr uint8_t kMostDecimalDigits = 10;

// Writes value's digits, most significant first and with no terminator, to
// out (room for kMostDecimalDigits); returns how many it wrote (1 for 0).
constexpr uint8_t WriteDecimal(uint32_t value, char* out) {
  uint8_t count = 0;
  for (uint32_t rest = value; rest >= 10; rest /= 10) ++count;
  ++count;
  for (uint8_t at = count; at > 0; --at) {
    out[at - 1] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return count;
}

}  // namespace velko
