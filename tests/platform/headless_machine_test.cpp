#include "platform/headless/headless_machine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "console/console.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wave_measure.h"

namespace velko {
namespace {

TEST(HeadlessMachine, DelaysAdvanceTheVirtualClockOnly) {
  HeadlessMachine pc;
  pc.Delay(1500);
  pc.Delay(250000);
  EXPECT_EQ(pc.Now(), 251500u);
  EXPECT_EQ(pc.Microseconds(), 251500u);
}

TEST(HeadlessMachine, ToneLogCarriesTheTimeOfEveryChange) {
  HeadlessMachine pc;
  Runtime runtime(pc);
  Console console(pc, runtime);
  console.ToneOn(6000);
  console.DelayMs(55);
  console.ToneOn(220);
  console.DelayMs(10);
  console.ToneOff();
  ASSERT_EQ(pc.ToneLog().size(), 3u);
  EXPECT_EQ(pc.ToneLog()[0].atMicroseconds, 0u);
  // The division is cut off, not rounded: 1193181 / 6000 = 198.86 gives 198, and 1193181 / 220 =
  // 5423.55 gives 5423.
  EXPECT_EQ(pc.ToneLog()[0].divisor, 198);
  EXPECT_EQ(pc.ToneLog()[1].atMicroseconds, 55000u);
  EXPECT_EQ(pc.ToneLog()[1].divisor, 5423);
  EXPECT_FALSE(pc.ToneLog()[2].sounding);
  EXPECT_EQ(pc.ToneLog()[2].atMicroseconds, 65000u);
}

TEST(HeadlessMachine, RenderedSpeakerWaveHasTheTimerFrequency) {
  struct Case {
    uint16_t hertz;
    double expected;  // 1193181 / divisor
  };
  const Case cases[] = {{6000, 6026.17}, {220, 220.02}, {1000, 1000.15}};
  for (const Case& c : cases) {
    HeadlessMachine pc;
    Runtime runtime(pc);
    Console console(pc, runtime);
    console.ToneOn(c.hertz);
    console.DelayMs(500);
    console.ToneOff();
    console.DelayMs(100);
    const auto wave = pc.RenderSpeaker(48000, 0, 500000);
    EXPECT_NEAR(test_support::MeasureFrequency(wave, 48000), c.expected, c.expected * 0.002)
        << c.hertz;
    const auto silence = pc.RenderSpeaker(48000, 0, 600000);
    // Starts at sample 24480, or 510 ms, which leaves 10 ms after the tone's end at 500 ms.
    for (size_t i = 48000 * 51 / 100; i < silence.size(); ++i) ASSERT_EQ(silence[i], 0.0f);
  }
}

TEST(HeadlessMachine, ScriptedKeysMarkersBreaksAndExhaustion) {
  HeadlessMachine pc;
  int marks = 0;
  pc.Type("a");
  pc.Mark([&] { ++marks; });
  pc.Type("b");
  pc.PressBreak();
  EXPECT_TRUE(pc.KeyAvailable());
  EXPECT_EQ(pc.ReadKey().character, 'a');
  EXPECT_FALSE(pc.BreakRequested());
  EXPECT_EQ(marks, 0);  // reached once 'a' is taken and the program looks again
  EXPECT_EQ(pc.ReadKey().character, 'b');
  EXPECT_EQ(marks, 1);
  EXPECT_FALSE(pc.BreakRequested());  // not yet reached: the program has not asked
  EXPECT_TRUE(pc.KeyAvailable());     // a break ends any wait for a key
  EXPECT_TRUE(pc.BreakRequested());
  pc.ClearBreakRequest();
  const HeadlessOutcome outcome = RunHeadless(pc, [&] { pc.ReadKey(); });
  EXPECT_EQ(outcome.end, HeadlessOutcome::End::kKeysExhausted);
}

// The keyboard is the one every platform has: a flush discards what has
// been typed (the script's user types one key each time the program looks
// and finds none), not the keys still to come; a break that comes once a
// file is in place waits for the next look at the keyboard.
TEST(HeadlessMachine, AFlushDiscardsTheKeyTypedAndASavedFileHoldsABreak) {
  HeadlessMachine pc;
  pc.Type("abc");
  EXPECT_TRUE(pc.KeyAvailable());  // 'a' typed
  EXPECT_EQ(pc.PendingKeys(), 3u);
  pc.FlushKeyboard();
  EXPECT_EQ(pc.PendingKeys(), 2u);
  EXPECT_EQ(pc.ReadKey().character, 'b');

  const test::ScratchDirectory scratch("headless-hold");
  pc.Files().SetDirectory(scratch.String());
  const FileCreation file = pc.CreateFile(PascalString("SAVED.VLK"));
  ASSERT_EQ(file.error, dos_error::kNone);
  pc.RequestBreak();
  EXPECT_TRUE(pc.BreakRequested());  // the file is not in place yet
  ASSERT_EQ(pc.CloseFile(file.handle), dos_error::kNone);
  EXPECT_FALSE(pc.BreakRequested());  // held: the file is in place
  EXPECT_TRUE(pc.KeyAvailable());     // the next look at the keyboard
  EXPECT_TRUE(pc.BreakRequested());
  EXPECT_EQ(pc.ReadKey().scanCode, 0);  // a break before the key waiting
  pc.ClearBreakRequest();
  EXPECT_EQ(pc.ReadKey().character, 'c');
}

TEST(HeadlessMachine, ABreakEndsADelayAtItsMomentAndTheTimeLimitEndsARun) {
  HeadlessMachine pc;
  pc.RequestBreakAt(1000);
  pc.Delay(999);
  EXPECT_FALSE(pc.BreakRequested());
  pc.Delay(1);
  EXPECT_TRUE(pc.BreakRequested());
  pc.Delay(1000);  // a request already there lets no time pass
  EXPECT_EQ(pc.Now(), 1000u);
  pc.ClearBreakRequest();
  pc.RequestBreakAt(1500);
  pc.Delay(1000);  // one due within a delay ends it at its moment
  EXPECT_EQ(pc.Now(), 1500u);
  EXPECT_TRUE(pc.BreakRequested());
  pc.ClearBreakRequest();
  pc.SetTimeLimit(5000);
  const HeadlessOutcome outcome = RunHeadless(pc, [&] {
    for (;;) pc.Delay(1000);
  });
  EXPECT_EQ(outcome.end, HeadlessOutcome::End::kTimeLimit);
}

}  // namespace
}  // namespace velko
