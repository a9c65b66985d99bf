/*
 * Colours pass through the data port one component at a time, into or out of a table of 256
 * entries. Reads and writes have their own index but share one component counter, so setting
 * either index abandons a half-moved colour.
 */
#include "platform/pc/vga_dac.h"

#include "console/machine.h"

namespace velko {
namespace {

// The EGA's 64 colours, which the VGA BIOS loads into the first 64 entries:
// bits 2/1/0 of the index add 2/3 of red/green/blue, bits 5/4/3 add 1/3.
VgaDac::Entry EgaColour(unsigned index) {
  // Index 20 (binary 010100) has bits 2 and 4 set: red 0x2A, green 0x15, blue 0. Both bits of a
  // component together give 0x3F, the 6-bit maximum.
  auto component = [index](unsigned twoThirds, unsigned oneThird) {
    return static_cast<uint8_t>(0x2A * ((index >> twoThirds) & 1) +
                                0x15 * ((index >> oneThird) & 1));
  };
  return {component(2, 5), component(1, 4), component(0, 3)};
}

}  // namespace

VgaDac::VgaDac() {
  for (unsigned i = 0; i < 64; ++i) entries_[i] = EgaColour(i);
}

bool VgaDac::Handles(uint16_t port) {
  return port == io_port::kDacReadIndex || port == io_port::kDacWriteIndex ||
         port == io_port::kDacData;
}

uint8_t VgaDac::In(uint16_t port) {
  switch (port) {
    case io_port::kDacReadIndex:
      return state_;
    case io_port::kDacWriteIndex:
      return writeIndex_;
    // Any other port lands here too, so callers check Handles first.
    default: {
      const uint8_t value = entries_[readIndex_][component_];
      if (++component_ == 3) {
        component_ = 0;
        ++readIndex_;
      }
      return value;
    }
  }
}

bool VgaDac::Out(uint16_t port, uint8_t value) {
  switch (port) {
    case io_port::kDacReadIndex:
      readIndex_ = value;
      component_ = 0;
      state_ = kReading;
      return false;
    case io_port::kDacWriteIndex:
      writeIndex_ = value;
      component_ = 0;
      state_ = kWriting;
      return false;
    default:
      entries_[writeIndex_][component_] = value & 0x3F;
      if (++component_ == 3) {
        component_ = 0;
        ++writeIndex_;
      }
      // True after each component, even an equal one.
      return true;
  }
}

}  // namespace velko
