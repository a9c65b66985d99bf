// The picture an emulated PC shows, as the frame encoder takes it: rows 0-24
// of the displayed text buffer with every colour looked up through the
// attribute controller and the DAC, and the cursor.
#pragma once

#include "platform/pc/emulated_pc.h"
#include "platform/terminal/frame_encoder.h"

namespace velko {

// Attribute bit 7 is blink while the attribute controller has blinking on;
// with it off the bit picks the bright background colours 8-15, as on the
// VGA. byColourNumber: the colours as PC colour numbers 0-15 (for a
// terminal whose palette holds the DAC's colours) instead of 0xRRGGBB.
Frame CaptureFrame(const EmulatedPc& pc, bool byColourNumber = false);

}  // namespace velko
