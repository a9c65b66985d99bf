// The VGA's colour table (DAC): 256 entries of red, green and blue, 6 bits
// each. A text colour reaches it through the attribute controller's palette.
//
// Ports: 0x3C8 takes the index of the entry to write, 0x3C7 the index of the
// entry to read; either one puts the DAC into that mode and starts again at
// red. Port 0x3C9 then moves red, green and blue in turn; after blue the
// index goes on to the next entry (255 wraps to 0). Only the low 6 bits of a
// written component are kept. Reading 0x3C7 gives the DAC state: 0 while
// writing, 3 while reading; reading 0x3C8 gives the index of the next write.
#pragma once

#include <array>
#include <cstdint>

namespace velko {

class VgaDac {
 public:
  using Entry = std::array<uint8_t, 3>;  // red, green, blue

  // After a mode set the first 64 entries hold the EGA's colours.
  VgaDac();

  static bool Handles(uint16_t port);
  uint8_t In(uint16_t port);
  // Returns whether a colour changed.
  bool Out(uint16_t port, uint8_t value);

  const Entry& At(uint8_t index) const { return entries_[index]; }

 private:
  static constexpr uint8_t kWriting = 0x00;
  static constexpr uint8_t kReading = 0x03;

  std::array<Entry, 256> entries_{};
  uint8_t state_ = kWriting;
  uint8_t readIndex_ = 0;
  uint8_t writeIndex_ = 0;
  uint8_t component_ = 0;  // 0 red, 1 green, 2 blue
};

}  // namespace velko
