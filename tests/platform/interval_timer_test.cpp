#include "platform/pc/interval_timer.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "console/machine.h"

namespace velko {
namespace {

// Sets channel 0's divisor as the BIOS and the programs do: the command,
// then the low and the high byte.
void SetSystemTimerDivisor(IntervalTimer& timer, uint16_t divisor) {
  timer.Out(io_port::kTimerCommand, 0x36);  // channel 0, low then high byte, square wave
  timer.Out(io_port::kTimerChannel0, static_cast<uint8_t>(divisor & 0xFF));
  timer.Out(io_port::kTimerChannel0, static_cast<uint8_t>(divisor >> 8));
}

// An hour of the timer asked at a steady step: the counts that ended are
// those of an hour of the 1,193,181 Hz input clock, however short the step
// (18.2 Hz with the BIOS's divisor 0 makes 65,543 ticks, the BIOS's tick
// count at one o'clock).
TEST(IntervalTimer, AnHourAskedAtAnyStepEndsTheCountsOfAnHour) {
  struct Case {
    uint16_t divisor;
    uint64_t stepMicroseconds;
    uint64_t ticks;  // floor(3600 * 1193181 / divisor)
  };
  const Case cases[] = {
      {0, 10, 65543},  {0, 100, 65543},       {0, 1000, 65543},      {0, 54925, 65543},
      {0, 333, 65543}, {1193, 1000, 3600546}, {2, 1000, 2147725800},  // the fastest count the
                                                                      // programs could set
  };
  constexpr uint64_t kHour = 3600ull * 1000000ull;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "divisor " << c.divisor << ", every " << c.stepMicroseconds << " us");
    IntervalTimer timer;
    SetSystemTimerDivisor(timer, c.divisor);
    uint64_t ticks = timer.SystemTicksUntil(0);
    uint64_t now = 0;
    while (now + c.stepMicroseconds <= kHour) {
      now += c.stepMicroseconds;
      ticks += timer.SystemTicksUntil(now);
    }
    ticks += timer.SystemTicksUntil(kHour);  // the part of a step left at the end
    EXPECT_EQ(ticks, c.ticks);
  }
}

TEST(IntervalTimer, ALongSleepEndsAtMostASecondsWorthOfCounts) {
  IntervalTimer timer;
  SetSystemTimerDivisor(timer, 0);
  timer.SystemTicksUntil(0);
  EXPECT_EQ(timer.SystemTicksUntil(3600ull * 1000000ull), 1193181u / 65536u + 1u);
  // And counts on from there as before.
  EXPECT_EQ(timer.SystemTicksUntil(3600ull * 1000000ull + 54925u * 10u), 10u);
}

}  // namespace
}  // namespace velko
