#include "tests/dos/tone_measure.h"

#include <algorithm>

namespace velko::dosbox {

std::optional<SampleSpan> FindSound(const std::vector<int16_t>& samples, size_t window,
                                    int minimumSwing) {
  std::optional<size_t> first;
  size_t last = 0;
  for (size_t start = 0; start + window <= samples.size(); start += window) {
    const auto [low, high] =
        std::minmax_element(samples.begin() + static_cast<std::ptrdiff_t>(start),
                            samples.begin() + static_cast<std::ptrdiff_t>(start + window));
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
  std::optional<double> firstCrossing;
  double lastCrossing = 0;
  size_t crossings = 0;
  for (size_t i = span.begin + 1; i < span.end; ++i) {
    const double a = samples[i - 1] - middle;
    const double b = samples[i] - middle;
    if ((a < 0) == (b < 0)) continue;
    const double at = static_cast<double>(i - 1) + a / (a - b);
    if (!firstCrossing) firstCrossing = at;
    lastCrossing = at;
    ++crossings;
  }
  if (crossings < 3 || !firstCrossing) return std::nullopt;
  // Two crossings per period.
  const double periods = static_cast<double>(crossings - 1) / 2;
  return periods * sampleRate / (lastCrossing - *firstCrossing);
}

}  // namespace velko::dosbox
