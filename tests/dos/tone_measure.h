// Measuring a recorded speaker: where sound begins and ends, and the pitch
// of a stretch of square wave by its zero crossings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velko::dosbox {

struct SampleSpan {
  size_t begin = 0;  // first sample of the span
  size_t end = 0;    // one past the last
};

// The span from the first to the last stretch of samples that swings by more
// than minimumSwing within a window of the given length.
std::optional<SampleSpan> FindSound(const std::vector<int16_t>& samples, size_t window,
                                    int minimumSwing);

// The frequency of a square wave in [begin, end), from the first and last
// crossings of the stretch's middle level (interpolated between samples).
std::optional<double> MeasureFrequency(const std::vector<int16_t>& samples, SampleSpan span,
                                       uint32_t sampleRate);

}  // namespace velko::dosbox
