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

}  // namespace
}  // namespace velko::dosbox
