// The VGA's input status register (port 0x3DA): bit 0 is set while the beam
// is outside the visible picture (horizontal or vertical retrace), bit 3
// during the vertical retrace. A program that avoids CGA snow waits for the
// end of a retrace and then for the start of the next one before each store.
//
// Nothing is drawn by a beam here, so every read flips both bits: any wait
// for a retrace, or for its end, is over by the next read.
#pragma once

#include <cstdint>

#include "console/machine.h"

namespace velko {

class RetraceStatus {
 public:
  uint8_t Read() {
    inRetrace_ = !inRetrace_;
    return inRetrace_ ? input_status::kAnyRetrace : 0x00;
  }

 private:
  bool inRetrace_ = false;
};

}  // namespace velko
