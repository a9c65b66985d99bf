// The text screen over time as KEYFEED T records it in DOSBox: at each look
// (the real-time clock's periodic interrupt, 1024 a second, and each DOS
// call of the program) that found the screen changed, the program's clock
// and the rows that changed.
//
// The record is a run of entries, each: the BIOS tick count (4 bytes, low
// first), PIT channel 0's count latched (2), the interrupt controller's
// request register (1), channel 0's status as read back (1; the recorder
// looks only while it counts in mode 2, as the program sets it), a mask of
// the rows that follow (4; bit n: row n), then each of those rows, 160
// bytes (character and attribute per cell). The first entry holds every row
// of the program's first screen that differs from all zero bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/dos/dosbox_harness.h"

namespace velko::dosbox {

// PIT clocks a second, and a BIOS tick's worth of them.
inline constexpr double kPitHz = 1193181.0;
inline constexpr uint32_t kClocksPerTick = 65536;

struct RecordedScreen {
  // PIT clocks on the program's clock: from the moment it started its
  // clock (the timer reprogrammed to mode 2, its count then starting anew
  // at 65536) in the BIOS tick it started in, originTicks.
  int64_t clocks = 0;
  Screen screen{};
  double Microseconds() const { return double(clocks) * 1e6 / kPitHz; }
};

struct ScreenRecord {
  std::vector<RecordedScreen> screens;
  std::string failure;  // empty when the record decoded whole
};

// The screens in the record, each whole, on the program's clock. The count
// runs down once a tick (mode 2): the clocks gone in a tick are 65536 less
// the count; a tick that fell due while interrupts were masked shows as IRQ
// 0 pending (bit 0 of the request register) with the count already in its
// next period, and counts once the count has come down no further than
// half way, as the program's own reading of its clock does.
ScreenRecord DecodeScreenRecord(std::string_view record, uint32_t originTicks);

}  // namespace velko::dosbox
