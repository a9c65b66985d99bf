// LOADER.COM in DOSBox against the same core on the headless machine: the
// intro takes its designed time (within 5%), the screen it leaves is the
// same, byte for byte, and the falling sweep on the speaker, measured in
// DOSBox's wave capture, has the headless run's 69 tones, from 6026 Hz
// (divisor 198) to 220 Hz (divisor 5423), in order, each within 0.5% and a
// tick long. One run serves all checks: the intro takes half a minute.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "loader/loader_program.h"
#include "platform/headless/headless_machine.h"
#include "tests/dos/dosbox_harness.h"
#include "tests/dos/headless_screen.h"
#include "tests/dos/tone_measure.h"

namespace velko {
namespace {

// The recorded tones as start (s), length (ms) and pitch, for a failure's
// message.
std::string Listed(const std::vector<dosbox::MeasuredTone>& tones, uint32_t rate) {
  std::ostringstream out;
  for (const dosbox::MeasuredTone& tone : tones) {
    out << "\n  " << static_cast<double>(tone.span.begin) / rate << " s, "
        << (tone.span.end - tone.span.begin) * 1000 / rate << " ms, " << tone.hertz << " Hz";
  }
  return out.str();
}

const std::filesystem::path kLoader = std::filesystem::path(VELKO_DOS_OUTPUT_DIR) / "LOADER.COM";

// One PIT tick (65536 counts of 1.193182 MHz), the length of each tone of
// the sweep.
constexpr double kTickMilliseconds = 65536 * 1000.0 / kTimerClockHz;

TEST(DosBoxLoader, LeavesTheHeadlessScreenAndPlaysTheSweepOnTheSpeaker) {
  if (auto reason = dosbox::Unavailable(kLoader)) GTEST_SKIP() << *reason;
  HeadlessMachine headless;
  const HeadlessOutcome outcome = RunHeadless(headless, [&] { RunLoader(headless); });
  ASSERT_EQ(outcome.end, HeadlessOutcome::End::kTerminated);
  // The sweep: 69 tones of a tick each, the only sound of the intro, as the
  // headless machine logged them.
  std::vector<uint16_t> divisors;
  for (const HeadlessMachine::ToneChange& change : headless.ToneLog()) {
    if (change.sounding) divisors.push_back(change.divisor);
  }
  ASSERT_EQ(divisors.size(), 69u);
  ASSERT_EQ(divisors.front(), 198);
  ASSERT_EQ(divisors.back(), 5423);
  std::vector<double> expected;
  for (const uint16_t divisor : divisors) {
    expected.push_back(kTimerClockHz / static_cast<double>(divisor));
  }

  dosbox::Request request{kLoader, {}};
  request.recordSound = true;
  request.timeoutSeconds = 120;
  const dosbox::Result result = dosbox::Run(request);
  ASSERT_EQ(result.failure, "");
  const dosbox::RemoveOnSuccess cleanup{result.directory};

  const double design = headless.Now() / 1000000.0;
  std::cout << "LOADER in DOSBox at " << request.cycles << " cycles: " << result.ProgramSeconds()
            << " s on its clock (" << result.seconds << " s of DOSBox), headless intro " << design
            << " s: ratio " << result.ProgramSeconds() / design << "\n";
  // Paced against its deadline, the intro takes its designed time where the
  // processor keeps up with the writes.
  EXPECT_NEAR(result.ProgramSeconds(), design, design * 0.05);
  EXPECT_EQ(result.programsEnded, 1);
  EXPECT_EQ(result.changedVectors, 0) << "a hooked vector was not given back";
  EXPECT_EQ(result.exitCode, outcome.exitCode);
  EXPECT_EQ(dosbox::ScreenText(result.finalScreen), dosbox::ScreenText(dosbox::ScreenOf(headless)));
  EXPECT_TRUE(result.finalScreen == dosbox::ScreenOf(headless)) << "attributes differ";

  // The capture follows emulated time, so the sweep is there whole: each
  // tone at its pitch within 0.5% and, from the second on, a tick long
  // (within 5 ms: a tone's edges are found to about one period). DOSBox's
  // speaker starts a few dozen milliseconds late after a long silence, so
  // the first tone is short.
  const uint32_t rate = result.sampleRate;
  const auto sound = dosbox::FindSound(result.sound, rate / 1000, 2000);
  ASSERT_TRUE(sound.has_value()) << "no sound recorded";
  const std::vector<dosbox::MeasuredTone> tones =
      dosbox::SplitTones(result.sound, *sound, rate, 0.007);
  ASSERT_EQ(tones.size(), expected.size()) << Listed(tones, rate);
  for (size_t i = 0; i < tones.size(); ++i) {
    EXPECT_NEAR(tones[i].hertz, expected[i], expected[i] * 0.005)
        << "tone " << i << " (divisor " << divisors[i] << ")";
    const double milliseconds = (tones[i].span.end - tones[i].span.begin) * 1000.0 / rate;
    if (i > 0) {
      EXPECT_NEAR(milliseconds, kTickMilliseconds, 5) << "tone " << i;
    }
  }
  std::cout << "sweep: " << static_cast<double>(sound->end - sound->begin) / rate
            << " s, first tone " << tones.front().hertz
            << " Hz (divisor 198: " << kTimerClockHz / 198.0 << "), last " << tones.back().hertz
            << " Hz (divisor 5423: " << kTimerClockHz / 5423.0 << "), " << tones.size()
            << " tones\n";
}

}  // namespace
}  // namespace velko
