/*
 * Finds pitches in recorded samples by timing where the wave rises through its middle level.
 * FindSound narrows a recording to its audible span; SplitTones cuts such a span into tones, while
 * MeasureFrequency treats its span as a single pitch. The functions share no state, and input too
 * short to measure gives nullopt or an empty list.
 */
#include "tests/dos/tone_measure.h"

#include <algorithm>
#include <cmath>

namespace velko::dosbox {

// Windows lie end to end, so the result is a multiple of window at both ends, and a partial window
// at the end of the recording is not looked at. The window must not be 0, as it is also the loop's
// step.
std::optional<SampleSpan> FindSound(const std::vector<int16_t>& samples, size_t window,
                                    int minimumSwing) {
  std::optional<size_t> first;
  size_t last = 0;
  for (size_t start = 0; start + window <= samples.size(); start += window) {
    const auto [low, high] =
        std::minmax_element(samples.begin() + static_cast<std::ptrdiff_t>(start),
                            samples.begin() + static_cast<std::ptrdiff_t>(start + window));
    // The swing is measured rather than the level, so a constant offset counts as silence. Quiet
    // windows between loud ones stay inside the span.
    if (*high - *low < minimumSwing) continue;
    if (!first) first = start;
    last = start + window;
  }
  if (!first) return std::nullopt;
  return SampleSpan{*first, last};
}

std::optional<double> MeasureFrequency(const std::vector<int16_t>& samples, SampleSpan span,
                                       uint32_t sampleRate) {
  if (span.end > samples.size() || span.end <= span.begin + 2) return std::nullopt;
  const auto [low, high] =
      std::minmax_element(samples.begin() + static_cast<std::ptrdiff_t>(span.begin),
                          samples.begin() + static_cast<std::ptrdiff_t>(span.end));
  const double middle = (static_cast<double>(*low) + static_cast<double>(*high)) / 2;
  // Rising crossings only: whole periods between the first and the last,
  // whatever the wave's duty cycle.
  std::optional<double> firstCrossing;
  double lastCrossing = 0;
  size_t crossings = 0;
  for (size_t i = span.begin + 1; i < span.end; ++i) {
    const double a = samples[i - 1] - middle;
    const double b = samples[i] - middle;
    // With a strictly below 0 the divisor a - b cannot be 0, and a sample exactly on the middle is
    // counted once. For a = -3000 and b = 1000 the crossing lies 0.75 of a sample after i - 1.
    if (!(a < 0 && b >= 0)) continue;
    const double at = static_cast<double>(i - 1) + a / (a - b);
    if (!firstCrossing) firstCrossing = at;
    lastCrossing = at;
    ++crossings;
  }
  if (crossings < 2 || !firstCrossing) return std::nullopt;
  // N crossings enclose N - 1 periods: 11 crossings over 100 samples at 32000 Hz give 10 * 32000 /
  // 100 = 3200 Hz.
  return static_cast<double>(crossings - 1) * sampleRate / (lastCrossing - *firstCrossing);
}

std::vector<MeasuredTone> SplitTones(const std::vector<int16_t>& samples, SampleSpan span,
                                     uint32_t sampleRate, double relativeChange) {
  std::vector<MeasuredTone> tones;
  if (span.end > samples.size() || span.end <= span.begin + 2) return tones;
  const auto [low, high] =
      std::minmax_element(samples.begin() + static_cast<std::ptrdiff_t>(span.begin),
                          samples.begin() + static_cast<std::ptrdiff_t>(span.end));
  const double middle = (static_cast<double>(*low) + static_cast<double>(*high)) / 2;
  std::vector<double> rising;
  for (size_t i = span.begin + 1; i < span.end; ++i) {
    const double a = samples[i - 1] - middle;
    const double b = samples[i] - middle;
    if (a < 0 && b >= 0) rising.push_back(static_cast<double>(i - 1) + a / (a - b));
  }
  if (rising.size() < 4) return tones;
  std::vector<double> periods;
  // periods[j] runs from rising[j] to rising[j + 1], which is why finish can use rising[last] even
  // when last is periods.size().
  for (size_t j = 1; j < rising.size(); ++j) periods.push_back(rising[j] - rising[j - 1]);

  // The tolerance scales with the period: at 6026 Hz and 32000 samples a second a period is 5.31
  // samples, and 0.007 allows about 0.037 of a sample.
  auto moved = [&](double period, double mean) {
    return std::abs(period - mean) > mean * relativeChange;
  };
  // Periods [first, last) make one tone; its first period is left out. A
  // few periods between two tones are the change itself (the speaker's
  // edges take a moment), not a tone.
  constexpr size_t kShortestTone = 6;
  auto finish = [&](size_t first, size_t last) {
    if (last < first + kShortestTone) return;
    double sum = 0;
    for (size_t j = first + 1; j < last; ++j) sum += periods[j];
    const double count = static_cast<double>(last - first - 1);
    tones.push_back(MeasuredTone{
        SampleSpan{static_cast<size_t>(rising[first]), static_cast<size_t>(rising[last])},
        count * sampleRate / sum});
  };
  size_t start = 0;
  double sum = 0;
  size_t count = 0;
  for (size_t j = 1; j < periods.size(); ++j) {
    // The mean needs two periods behind it before it can judge a change, so one uneven period does
    // not become the reference.
    if (count >= 2) {
      const double mean = sum / static_cast<double>(count);
      // A change needs the next two periods to agree that it happened.
      if (moved(periods[j], mean) && j + 2 < periods.size() && moved(periods[j + 1], mean) &&
          moved(periods[j + 2], mean)) {
        finish(start, j);
        start = j;
        sum = 0;
        count = 0;
        continue;
      }
    }
    // A period that strays without the next two following it is averaged in like the others, and
    // so are strays among the last two periods.
    sum += periods[j];
    ++count;
  }
  // No change follows the last tone, so the end of the span closes it.
  finish(start, periods.size());
  return tones;
}

}  // namespace velko::dosbox
