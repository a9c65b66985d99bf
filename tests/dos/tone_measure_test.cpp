// The speaker measurement that the DOSBox sound check relies on, on square
// waves made here: the pitch of the PC's divisors at the recording's rate,
// and where a tone between silences begins and ends.
#include "tests/dos/tone_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velko::dosbox {
namespace {

constexpr uint32_t kRate = 32000;
constexpr double kPitHz = 1193181.0;

// A square wave of the pitch with soft edges, a phase, between silences.
std::vector<int16_t> Square(double hertz, double phase, size_t silence, size_t length) {
  std::vector<int16_t> samples(silence, 0);
  for (size_t i = 0; i < length; ++i) {
    // Straight edges that take a moment, as a recorded speaker's do: a
    // clipped triangle.
    const double cycles = phase + hertz * static_cast<double>(i) / kRate;
    const double triangle = 4 * std::abs(cycles - std::floor(cycles) - 0.5) - 1;
    samples.push_back(static_cast<int16_t>(8000 * std::clamp(1.2 * triangle, -1.0, 1.0)));
  }
  samples.insert(samples.end(), silence, 0);
  return samples;
}

TEST(ToneMeasure, PitchOfTheSweepsDivisorsWithinATenthOfAPercent) {
  for (const int divisor : {198, 200, 1000, 5423}) {
    for (const double phase : {0.0, 0.3, 0.77}) {
      const double hertz = kPitHz / divisor;
      const auto samples = Square(hertz, phase, 0, kRate * 10 / 182);
      const auto measured = MeasureFrequency(samples, SampleSpan{0, samples.size()}, kRate);
      ASSERT_TRUE(measured.has_value());
      EXPECT_NEAR(*measured, hertz, hertz * 0.001) << divisor << " phase " << phase;
    }
  }
}

TEST(ToneMeasure, FindsTheSoundBetweenSilences) {
  const auto samples = Square(440, 0, 3200, 16000);
  const auto sound = FindSound(samples, 32, 2000);
  ASSERT_TRUE(sound.has_value());
  EXPECT_NEAR(static_cast<double>(sound->begin), 3200, 32);
  EXPECT_NEAR(static_cast<double>(sound->end), 3200 + 16000, 32);
  EXPECT_FALSE(FindSound(std::vector<int16_t>(5000, 7), 32, 2000).has_value());
}

TEST(ToneMeasure, SplitsASweepIntoItsTones) {
  // Three tones of a tick each, the timer restarted at each change (a new
  // phase), as the sweep plays them.
  std::vector<int16_t> samples;
  const int divisors[] = {198, 201, 204};
  const double phases[] = {0.0, 0.6, 0.25};
  for (int i = 0; i < 3; ++i) {
    const auto tone = Square(kPitHz / divisors[i], phases[i], 0, kRate * 10 / 182);
    samples.insert(samples.end(), tone.begin(), tone.end());
  }
  const auto tones = SplitTones(samples, SampleSpan{0, samples.size()}, kRate, 0.007);
  ASSERT_EQ(tones.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(tones[i].hertz, kPitHz / divisors[i], kPitHz / divisors[i] * 0.001) << i;
  }
}

TEST(ToneMeasure, MatchesARecordingThatLostOrReplayedPiecesAgainstItsSequence) {
  const std::vector<double> expected = {1000, 900, 800, 700, 600, 500};
  struct Case {
    const char* what;
    std::vector<double> recorded;
    ToneSequenceMatch want;
  };
  const Case cases[] = {
      {"all there", {1000, 900, 800, 700, 600, 500}, {6, 0, 0, true, true}},
      {"within the tolerance", {1004, 896, 800, 700, 600, 502}, {6, 0, 0, true, true}},
      {"a dropped block took two tones", {1000, 900, 600, 500}, {4, 0, 0, true, true}},
      {"the start and the end lost", {900, 800, 700, 600}, {4, 0, 0, false, false}},
      {"a repeated block", {1000, 900, 800, 900, 800, 700, 600, 500}, {6, 2, 0, true, true}},
      {"one tone again", {1000, 900, 900, 800, 700, 600, 500}, {6, 1, 0, true, true}},
      {"a wrong pitch", {1000, 900, 850, 700, 600, 500}, {5, 0, 1, true, true}},
      {"a tone out of its place", {1000, 700, 900, 800, 600, 500}, {4, 1, 1, true, true}},
      {"a gap too long to be a glitch", {1000, 500}, {1, 0, 1, true, false}},
  };
  for (const Case& c : cases) {
    std::vector<MeasuredTone> recorded;
    for (const double hertz : c.recorded) recorded.push_back(MeasuredTone{SampleSpan{}, hertz});
    const ToneSequenceMatch got = MatchToneSequence(recorded, expected, 0.005);
    EXPECT_EQ(got.heard, c.want.heard) << c.what;
    EXPECT_EQ(got.replayed, c.want.replayed) << c.what;
    EXPECT_EQ(got.strangers, c.want.strangers) << c.what;
    EXPECT_EQ(got.firstHeard, c.want.firstHeard) << c.what;
    EXPECT_EQ(got.lastHeard, c.want.lastHeard) << c.what;
  }
}

}  // namespace
}  // namespace velko::dosbox
