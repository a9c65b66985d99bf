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
// rising crossings of the stretch's middle level (interpolated between
// samples).
std::optional<double> MeasureFrequency(const std::vector<int16_t>& samples, SampleSpan span,
                                       uint32_t sampleRate);

// The tones of a stretch of square wave that changes pitch: a tone ends where
// the period moves by more than relativeChange from its tone's mean and stays
// moved. Each tone's pitch comes from its whole periods, the first left out
// (a tone change restarts the timer mid-period); a stretch of fewer than six
// periods is the change itself and no tone.
struct MeasuredTone {
  SampleSpan span;
  double hertz = 0;
};
std::vector<MeasuredTone> SplitTones(const std::vector<int16_t>& samples, SampleSpan span,
                                     uint32_t sampleRate, double relativeChange);

}  // namespace velko::dosbox
