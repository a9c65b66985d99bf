/*
 * Checks that the sample driver hooks the timer interrupt without stopping the BIOS clock, and
 * that running the exit list puts the vector and the timer rate back. The list is installed before
 * the driver starts, as the driver's shutdown is reached through it. Delay moves the machine's
 * clock on, and a bus observer records the port writes.
 */
#include "appgen/services/timer_sample_driver.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/headless_machine.h"

namespace velko {
namespace {

// The count is two 16-bit words, the low one first. Reading both keeps a carry past 65535, and the
// high word is widened before the shift.
uint32_t BiosTicks(HeadlessMachine& machine) {
  return machine.ReadWord(segment::kBiosData, bios_data::kTickCount) |
         (uint32_t{machine.ReadWord(segment::kBiosData, bios_data::kTickCount + 2)} << 16);
}

class TimerSampleDriverTest : public ::testing::Test {
 protected:
  HeadlessMachine machine;
  Runtime runtime{machine};
  ExitList list{runtime};
  TimerSampleDriver driver;
};

TEST_F(TimerSampleDriverTest, HooksTheTimerAndPassesEveryTickOn) {
  const InterruptHandler bios = machine.GetInterruptVector(kTimerInterrupt);
  InstallExitList(list);
  StartSampleDriver(driver, machine, list);
  EXPECT_NE(machine.GetInterruptVector(kTimerInterrupt), bios);
  EXPECT_FALSE(list.Empty());

  const uint32_t before = BiosTicks(machine);
  for (int i = 0; i < 100; ++i) machine.Delay(100000);  // 10 s: 182 ticks at 18.2 a second
  const uint32_t ticks = BiosTicks(machine) - before;
  // One tick either way allows for the point within a tick period at which the 10 seconds begin.
  EXPECT_GE(ticks, 181u);
  EXPECT_LE(ticks, 183u);
  EXPECT_FALSE(machine.SpeakerSounding());  // playback is never started
}

TEST_F(TimerSampleDriverTest, ShutdownRestoresTheStandardRateAndTheVector) {
  const InterruptHandler bios = machine.GetInterruptVector(kTimerInterrupt);
  InstallExitList(list);
  StartSampleDriver(driver, machine, list);
  // Something sped the system timer up meanwhile.
  machine.OutPort(io_port::kTimerCommand, timer_command::kChannel0SquareWave);
  // Low byte, then high byte: 0x34 and 0x12 form the divisor 0x1234.
  machine.OutPort(io_port::kTimerChannel0, 0x34);
  machine.OutPort(io_port::kTimerChannel0, 0x12);
  ASSERT_EQ(machine.SystemTimerDivisor(), 0x1234);

  std::vector<BusEvent> outs;
  // Attached after the speed-up, so that it records the shutdown's writes alone.
  machine.SetBusObserver([&](const BusEvent& event) {
    if (event.kind == BusEvent::Kind::kOut) outs.push_back(event);
  });
  RunExitList(list);
  // Detached because the lambda refers to the local vector, which is destroyed before the
  // fixture's machine.
  machine.SetBusObserver(nullptr);

  ASSERT_EQ(outs.size(), 3u);
  EXPECT_EQ(outs[0].address, 0x43u);
  EXPECT_EQ(outs[0].value, 0x36);  // channel 0, low then high byte, mode 3, binary
  EXPECT_EQ(outs[1].address, 0x40u);
  EXPECT_EQ(outs[1].value, 0);
  EXPECT_EQ(outs[2].address, 0x40u);
  EXPECT_EQ(outs[2].value, 0);
  // The timer chip takes a divisor of 0 as 65536: 1193182 Hz / 65536 is about 18.2 ticks a second.
  EXPECT_EQ(machine.SystemTimerDivisor(), 0);
  EXPECT_EQ(machine.GetInterruptVector(kTimerInterrupt), bios);
  EXPECT_TRUE(list.Empty());
}

}  // namespace
}  // namespace velko
