/*
 * Checks the console-backed intro operations against a simulated machine, reading its virtual
 * clock, screen cells, cursor and speaker log instead of real hardware. Each fixture test starts
 * with its own machine, so elapsed time and log positions count from zero. Timing, tone and text
 * tests call the operations directly, while the break tests go through Run, which turns the end of
 * the program into an outcome whose exit code can be checked.
 */
#include "loader/console_intro_operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "recording_operations.h"

namespace velko {
namespace {

// One timer tick at 18.2 per second, about 54945.05 us; the fraction matters once many tones add
// up.
constexpr double kMicrosecondsPerTick = 1e6 / 18.2;

class IntroOperationsTest : public ::testing::Test {
 protected:
  // The virtual time an operation takes.
  uint64_t Cost(const std::function<void()>& operation) {
    const uint64_t before = intro.machine.Now();
    operation();
    return intro.machine.Now() - before;
  }
  RecordedIntro intro;
  // Must stay declared after intro, because members initialise in declaration order and this one
  // binds to a part of it.
  IntroOperations& ops = intro.operations;
};

TEST_F(IntroOperationsTest, EachOperationCostsItsTimeOnTheProgramsClock) {
  EXPECT_EQ(Cost([&] { ops.ClearScreen(); }), 0u);
  EXPECT_EQ(Cost([&] { ops.SetForeground(9); }), 0u);
  EXPECT_EQ(Cost([&] { ops.GotoXY(3, 3); }), 0u);
  // A cursor placement and a write cost 50 us together, like a PC of the period.
  EXPECT_EQ(Cost([&] { ops.WriteText("x"); }), 50u);
  // Forty characters cost the same as one: the charge is per write, not per character.
  EXPECT_EQ(Cost([&] { ops.WriteText(std::string(40, 'x')); }), 50u);
  EXPECT_EQ(Cost([&] { ops.PauseSeconds(1); }), 1000000u);
  EXPECT_EQ(Cost([&] { ops.PauseSeconds(3); }), 3000000u);
  EXPECT_EQ(Cost([&] { ops.PlayTone(1000, kOneTick); }), 54945u);  // 1000/18.2 ms
}

TEST_F(IntroOperationsTest, ShortTonesKeepTheFractionOfAMillisecond) {
  // 0.15 tick is 8.2418 ms: neither 8 ms nor a whole number of microseconds.
  uint64_t shortest = UINT64_MAX, longest = 0;
  for (int i = 0; i < 1470; ++i) {
    const uint64_t cost = Cost([&] { ops.PlayTone(0, ToneDuration{15}); });
    shortest = std::min(shortest, cost);
    longest = std::max(longest, cost);
  }
  EXPECT_GE(shortest, 8241u);
  EXPECT_LE(longest, 8242u);
  // The total shows that fractions carry from tone to tone. One tone lasts 8241.76 us, so cutting
  // each to 8241 would leave the sum about 1115 us short after 1470 tones.
  EXPECT_NEAR(double(intro.machine.Now()), 1470 * 0.15 * kMicrosecondsPerTick, 1.0);
  // Silent tones never sound the speaker.
  EXPECT_TRUE(intro.machine.ToneLog().empty());
}

TEST_F(IntroOperationsTest, ATonePlaysItsFrequencyForItsDurationThenStops) {
  ops.PlayTone(6000, kOneTick);
  ops.PlayTone(220, kOneTick);
  const auto& log = intro.machine.ToneLog();
  // Each tone logs two changes, speaker on and speaker off.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_TRUE(log[0].sounding);
  EXPECT_EQ(log[0].divisor, 1193181 / 6000);
  EXPECT_EQ(log[0].atMicroseconds, 0u);
  EXPECT_FALSE(log[1].sounding);
  EXPECT_EQ(log[1].atMicroseconds, 54945u);
  EXPECT_TRUE(log[2].sounding);
  EXPECT_EQ(log[2].divisor, 1193181 / 220);
  EXPECT_FALSE(log[3].sounding);
  EXPECT_NEAR(double(log[3].atMicroseconds), 2 * kMicrosecondsPerTick, 1.0);
  EXPECT_FALSE(intro.machine.SpeakerSounding());
}

TEST_F(IntroOperationsTest, WriteTextFillsCellsFromTheCursorInTheCurrentColour) {
  ops.ClearScreen();
  ops.SetForeground(11);
  ops.GotoXY(5, 3);
  // The literal is split because a hex escape takes in every hex digit after it, and a and b are
  // hex digits.
  ops.WriteText(
      "\xFF"
      "ab\xF9");
  // GotoXY counts from 1 and RowBytes from 0, so column 5 is index 4; the six bytes are the four
  // written plus one untouched blank on each side.
  EXPECT_EQ(intro.machine.RowBytes(2).substr(3, 6),
            " \xFF"
            "ab\xF9 ");
  for (uint8_t column = 4; column < 8; ++column)
    EXPECT_EQ(intro.machine.Attribute(column, 2), 0x0B);
  EXPECT_EQ(intro.machine.Attribute(8, 2), 0x07);  // cleared in the colour found at start
  EXPECT_EQ(intro.console.WindowCursorColumn(), 9);
  EXPECT_EQ(intro.console.WindowCursorRow(), 3);
  // The bouncing line's rightmost write ends in column 79 without a wrap.
  ops.GotoXY(49, 23);
  // 31 characters from column 49 end at 49 + 31 - 1 = 79.
  ops.WriteText(std::string(31, 'z'));
  EXPECT_EQ(intro.console.WindowCursorRow(), 23);
  EXPECT_EQ(intro.machine.Character(79, 22), ' ');
}

TEST_F(IntroOperationsTest, ABreakRequestEndsTheIntroAtItsNextOperation) {
  struct Case {
    const char* name;
    std::function<void(IntroOperations&)> operation;
  };
  const Case cases[] = {
      {"ClearScreen", [](IntroOperations& o) { o.ClearScreen(); }},
      {"SetForeground", [](IntroOperations& o) { o.SetForeground(1); }},
      {"GotoXY", [](IntroOperations& o) { o.GotoXY(1, 1); }},
      {"WriteText", [](IntroOperations& o) { o.WriteText("VELKO"); }},
      {"PlayTone", [](IntroOperations& o) { o.PlayTone(1000, kOneTick); }},
      {"PauseSeconds", [](IntroOperations& o) { o.PauseSeconds(1); }},
  };
  for (const Case& c : cases) {
    // Each case needs its own machine, since the break ends the run and leaves its mark on the
    // screen.
    RecordedIntro fresh;
    fresh.machine.SetCursorPosition(10, 5);
    fresh.machine.RequestBreak();
    const HeadlessOutcome outcome = fresh.Run([&] {
      c.operation(fresh.operations);
      // Reached only if the operation returns despite the pending break.
      ADD_FAILURE() << c.name << " returned";
    });
    EXPECT_EQ(outcome.exitCode, 255) << c.name;
    // Nothing of the operation happened; "^C" stands at the cursor.
    EXPECT_EQ(fresh.machine.Now(), 0u) << c.name;
    EXPECT_TRUE(fresh.machine.ToneLog().empty()) << c.name;
    EXPECT_EQ(fresh.machine.RowBytes(5).substr(9, 4), " ^C ") << c.name;
  }
}

TEST_F(IntroOperationsTest, ABreakDuringAToneSilencesTheSpeakerBeforeTheEnd) {
  // 20000 us falls inside the tone, which would last until 54945 us.
  intro.machine.RequestBreakAt(20000);
  const HeadlessOutcome outcome = intro.Run([&] {
    ops.PlayTone(1000, kOneTick);
    ops.GotoXY(1, 1);
    ADD_FAILURE() << "the intro went on after the break";
  });
  EXPECT_EQ(outcome.exitCode, 255);
  EXPECT_FALSE(intro.machine.SpeakerSounding());
  ASSERT_FALSE(intro.machine.ToneLog().empty());
  EXPECT_FALSE(intro.machine.ToneLog().back().sounding);
}

}  // namespace
}  // namespace velko
