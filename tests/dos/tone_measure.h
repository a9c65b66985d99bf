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

// A recording of a known sequence of tones against that sequence. DOSBox's
// sound writer drops or repeats blocks of its mixer when the host machine
// is busy: a dropped block loses a piece of the sound (a short tone may
// vanish), a repeated one plays a piece again (a tone comes back once after
// its successor). Neither changes a pitch or the order of what is new, so a
// recorded tone is heard when it is the next expected one or a few further
// on, a replay when it is one of the last two heard again, and anything
// else is a stranger: a wrong pitch or a tone out of its place.
struct ToneSequenceMatch {
  size_t heard = 0;
  size_t replayed = 0;
  size_t strangers = 0;
  bool firstHeard = false;
  bool lastHeard = false;
};
ToneSequenceMatch MatchToneSequence(const std::vector<MeasuredTone>& recorded,
                                    const std::vector<double>& expectedHertz,
                                    double relativeTolerance);

}  // namespace velko::dosbox
