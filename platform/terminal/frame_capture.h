// The picture an emulated PC shows, as the frame encoder takes it: rows 0-24
// of the displayed text buffer with every colour looked up through the
// attribute controller and the DAC, and the cursor.
#pragma once

#include "platform/pc/emulated_pc.h"
#include "platform/terminal/frame_encoder.h"

namespace velko {

Frame CaptureFrame(const EmulatedPc& pc);

}  // namespace velko
