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

// The sweep as one run's recording has it.
struct RecordedSweep {
  std::vector<dosbox::MeasuredTone> tones;
  dosbox::ToneSequenceMatch match;
  double seconds = 0;
  // Every recorded tone is one of the sweep's, at its pitch within 0.5% and
  // in its order, and few are lost.
  bool Faithful(size_t expected) const {
    return match.strangers == 0 && match.heard + kMostTonesLostToTheRecording >= expected &&
           match.firstHeard && match.lastHeard;
  }
};

RecordedSweep MeasureSweep(const dosbox::Result& result, const std::vector<double>& expected) {
  RecordedSweep sweep;
  const uint32_t rate = result.sampleRate;
  const auto sound = dosbox::FindSound(result.sound, rate / 1000, 2000);
  if (!sound.has_value()) return sweep;
  sweep.seconds = static_cast<double>(sound->end - sound->begin) / rate;
  sweep.tones =
      WithoutRecordingGlitches(dosbox::SplitTones(result.sound, *sound, rate, 0.007), rate);
  sweep.match = dosbox::MatchToneSequence(sweep.tones, expected, 0.005);
  return sweep;
}

// When the host is very busy, DOSBox's sound writer also squeezes or
// stretches parts of the recording (a tone at twice its pitch for half
// its time), which no program could play: such a run is made again, a few
// times at most. A fault of the program fails every run.
constexpr int kRunsForAFaithfulRecording = 3;

TEST(DosBoxLoader, LeavesTheHeadlessScreenAndPlaysTheSweepOnTheSpeaker) {
  if (auto reason = dosbox::Unavailable(kLoader)) GTEST_SKIP() << *reason;
  HeadlessMachine headless;
  const HeadlessOutcome outcome = RunHeadless(headless, [&] { RunLoader(headless); });
  ASSERT_EQ(outcome.end, HeadlessOutcome::End::kTerminated);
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
  std::vector<double> expected;
  for (const uint16_t divisor : divisors) {
    expected.push_back(kTimerClockHz / static_cast<double>(divisor));
  }

  dosbox::Request request{kLoader, {}};
  request.recordSound = true;
  request.timeoutSeconds = 120;
  dosbox::Result result;
  RecordedSweep sweep;
  for (int run = 1; run <= kRunsForAFaithfulRecording; ++run) {
    if (run > 1) std::filesystem::remove_all(result.directory);
    result = dosbox::Run(request);
    ASSERT_EQ(result.failure, "");
    sweep = MeasureSweep(result, expected);
    if (sweep.Faithful(expected.size())) break;
    std::cout << "run " << run << ": the recording lost its time base (host busy?):"
              << Listed(sweep.tones, result.sampleRate) << "\n";
  }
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

  ASSERT_FALSE(sweep.tones.empty()) << "no sound recorded";
  EXPECT_EQ(sweep.match.strangers, 0u)
      << "tones at a wrong pitch or out of order:" << Listed(sweep.tones, result.sampleRate);
  EXPECT_GE(sweep.match.heard, expected.size() - kMostTonesLostToTheRecording);
  EXPECT_TRUE(sweep.match.firstHeard);
  EXPECT_TRUE(sweep.match.lastHeard);
  std::cout << "sweep: " << sweep.seconds << " s, first tone " << sweep.tones.front().hertz
            << " Hz (divisor 198: " << kTimerClockHz / 198.0 << "), last "
            << sweep.tones.back().hertz << " Hz (divisor 5423: " << kTimerClockHz / 5423.0 << "); "
            << sweep.match.heard << " of " << expected.size() << " tones heard, "
            << sweep.match.replayed << " replayed by the recording\n";
}

}  // namespace
}  // namespace velko
