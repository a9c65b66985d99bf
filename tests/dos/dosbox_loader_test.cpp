// LOADER.COM in DOSBox against the same core on the headless machine: the
// intro takes its designed time (within 5%), the screen it leaves is the
// same, byte for byte, and the falling sweep on the speaker, measured in
// DOSBox's recording, has the headless run's 69 tones, from 6026 Hz
// (divisor 198) to 220 Hz (divisor 5423), each within 0.5% and in order.
// One run serves all checks: the intro takes half a minute.
#include <gtest/gtest.h>

#include <cmath>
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

// A dropped or repeated block of DOSBox's recording shows as a short
// stretch of odd periods between two pieces of the same tone: leave out
// stretches much shorter than a tone (a tick is 55 ms) and join what is left
// where neighbours have the same pitch. The first tone is kept whatever its
// length: DOSBox loses the start of the sound after a long silence.
std::vector<dosbox::MeasuredTone> WithoutRecordingGlitches(std::vector<dosbox::MeasuredTone> tones,
                                                           uint32_t rate) {
  std::vector<dosbox::MeasuredTone> kept;
  for (size_t i = 0; i < tones.size(); ++i) {
    const size_t samples = tones[i].span.end - tones[i].span.begin;
    if (i > 0 && samples < rate / 100) continue;  // under 10 ms
    if (!kept.empty() && std::abs(kept.back().hertz - tones[i].hertz) < kept.back().hertz * 0.002) {
      kept.back().span.end = tones[i].span.end;
      continue;
    }
    kept.push_back(tones[i]);
  }
  return kept;
}

// DOSBox's sound writer drops a block of the mixer (64 ms, more than a
// tone) now and then when the host is busy.
constexpr size_t kMostTonesLostToTheRecording = 6;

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

  // The sweep: 69 tones of a tick each, the only sound of the intro, as the
  // headless machine logged them. (DOSBox loses the first few dozen
  // milliseconds of sound after a long silence, so the first tone is short.)
  std::vector<uint16_t> divisors;
  for (const HeadlessMachine::ToneChange& change : headless.ToneLog()) {
    if (change.sounding) divisors.push_back(change.divisor);
  }
  ASSERT_EQ(divisors.size(), 69u);
  ASSERT_EQ(divisors.front(), 198);
  ASSERT_EQ(divisors.back(), 5423);
  const uint32_t rate = result.sampleRate;
  const auto sound = dosbox::FindSound(result.sound, rate / 1000, 2000);
  ASSERT_TRUE(sound.has_value()) << "no sound recorded";
  const auto tones =
      WithoutRecordingGlitches(dosbox::SplitTones(result.sound, *sound, rate, 0.007), rate);
  std::vector<double> expected;
  for (const uint16_t divisor : divisors) {
    expected.push_back(kTimerClockHz / static_cast<double>(divisor));
  }
  // Every tone recorded is one of the sweep's, at its pitch within 0.5% and
  // in its order; a busy host may cost the recording a few of them.
  ASSERT_FALSE(tones.empty());
  const dosbox::ToneSequenceMatch match = dosbox::MatchToneSequence(tones, expected, 0.005);
  EXPECT_EQ(match.strangers, 0u) << "tones at a wrong pitch or out of order:"
                                 << Listed(tones, rate);
  EXPECT_GE(match.heard, expected.size() - kMostTonesLostToTheRecording);
  EXPECT_TRUE(match.firstHeard);
  EXPECT_TRUE(match.lastHeard);
  std::cout << "sweep: " << static_cast<double>(sound->end - sound->begin) / rate
            << " s, first tone " << tones.front().hertz
            << " Hz (divisor 198: " << kTimerClockHz / 198.0 << "), last " << tones.back().hertz
            << " Hz (divisor 5423: " << kTimerClockHz / 5423.0 << "); " << match.heard << " of "
            << expected.size() << " tones heard, " << match.replayed
            << " replayed by the recording\n";
}

}  // namespace
}  // namespace velko
