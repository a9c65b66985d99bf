// LOADER.COM in DOSBox against the same core on the headless machine: the
// screen it leaves is the same, byte for byte, and the falling sweep on the
// real speaker begins at 6026 Hz (divisor 198) and ends at 220 Hz (divisor
// 5423). One run serves both checks: the intro takes half a minute.
#include <gtest/gtest.h>

#include <iostream>

#include "loader/loader_program.h"
#include "platform/headless/headless_machine.h"
#include "tests/dos/dosbox_harness.h"
#include "tests/dos/headless_screen.h"
#include "tests/dos/tone_measure.h"

namespace velko {
namespace {

const std::filesystem::path kLoader = std::filesystem::path(VELKO_DOS_OUTPUT_DIR) / "LOADER.COM";

TEST(DosBoxLoader, LeavesTheHeadlessScreenAndPlaysTheSweepOnTheSpeaker) {
  if (auto reason = dosbox::Unavailable(kLoader)) GTEST_SKIP() << *reason;
  HeadlessMachine headless;
  const HeadlessOutcome outcome = RunHeadless(headless, [&] { RunLoader(headless); });
  ASSERT_EQ(outcome.end, HeadlessOutcome::End::kTerminated);

  dosbox::Request request{kLoader, {}};
  request.recordSound = true;
  request.timeoutSeconds = 120;
  const dosbox::Result result = dosbox::Run(request);
  ASSERT_EQ(result.failure, "");
  std::cout << "LOADER in DOSBox: " << result.seconds << " s; headless intro "
            << headless.Now() / 1000000.0 << " s\n";
  EXPECT_EQ(result.programsEnded, 1);
  EXPECT_EQ(result.exitCode, outcome.exitCode);
  EXPECT_EQ(dosbox::ScreenText(result.finalScreen), dosbox::ScreenText(dosbox::ScreenOf(headless)));
  EXPECT_TRUE(result.finalScreen == dosbox::ScreenOf(headless)) << "attributes differ";

  // The sweep: 69 tones of a tick each, the only sound of the intro.
  const uint32_t rate = result.sampleRate;
  const auto sound = dosbox::FindSound(result.sound, rate / 1000, 2000);
  ASSERT_TRUE(sound.has_value()) << "no sound recorded";
  const double seconds = static_cast<double>(sound->end - sound->begin) / rate;
  EXPECT_NEAR(seconds, 69 / 18.2065, 0.3);
  const size_t tone = rate * 10 / 182;  // one tick
  const dosbox::SampleSpan first{sound->begin + tone / 5, sound->begin + tone * 4 / 5};
  const dosbox::SampleSpan last{sound->end - tone * 4 / 5, sound->end - tone / 5};
  const auto firstHertz = dosbox::MeasureFrequency(result.sound, first, rate);
  const auto lastHertz = dosbox::MeasureFrequency(result.sound, last, rate);
  ASSERT_TRUE(firstHertz && lastHertz);
  EXPECT_NEAR(*firstHertz, 1193181.0 / 198, 1193181.0 / 198 * 0.005);
  EXPECT_NEAR(*lastHertz, 1193181.0 / 5423, 1193181.0 / 5423 * 0.005);
  std::cout << "sweep: " << seconds << " s, first " << *firstHertz << " Hz, last " << *lastHertz
            << " Hz\n";
}

}  // namespace
}  // namespace velko
