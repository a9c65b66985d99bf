// The picture an emulated PC shows, as the frame encoder takes it: rows 0-24
// of the displayed text buffer with every colour looked up through the
// attribute controller and the DAC, and the cursor.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/emulated_pc.h"
#include "platform/terminal/frame_encoder.h"

namespace velko {

// Attribute bit 7 is blink while the attribute controller has blinking on;
// with it off the bit picks the bright background colours 8-15, as on the
// VGA. byColourNumber: the colours as PC colour numbers 0-15 (for a
// terminal whose palette holds the DAC's colours) instead of 0xRRGGBB.
Frame CaptureFrame(const EmulatedPc& pc, bool byColourNumber = false);

// The same picture kept from one capture to the next: only the rows that
// the PC's stores may have changed are looked at again (a program changes a
// few cells a frame), all of them when something that every cell shows has
// changed (a colour through the attribute controller or the DAC, blinking,
// the buffer displayed, the row length, colour numbers for RGB). The
// renderer is the only one to take the PC's changed rows.
class FrameCapturer {
 public:
  // Brings the picture up to date with the PC; returns the rows (bit n for
  // row n) that may differ from the picture before.
  uint32_t Capture(EmulatedPc& pc, bool byColourNumber = false);
  const Frame& Picture() const { return frame_; }

 private:
  Frame frame_;
  bool taken_ = false;
  bool byColourNumber_ = false;
  bool blinkEnabled_ = false;
  const uint8_t* text_ = nullptr;
  uint8_t columns_ = 0;
  std::array<uint32_t, 16> colours_{};
};

}  // namespace velko
