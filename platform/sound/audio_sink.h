// Where the speaker's tones go: a small interface in front of the sound
// library, so that the terminal platform, the tests and a machine without a
// sound device all look the same to the program.
#pragma once

#include <cstdint>
#include <memory>

namespace velko {

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // From atMicroseconds on the program's clock (CLOCK_MONOTONIC), the
  // speaker sounds at hertz, or is silent for 0. Never blocks; the timing of
  // the program does not depend on the sink.
  virtual void SetTone(uint64_t atMicroseconds, double hertz) = 0;
  // Whether the tones reach a device (a silent sink has none).
  virtual bool HasDevice() const = 0;
};

// A sink that plays nothing.
std::unique_ptr<AudioSink> MakeSilentSink();

// The default output device through PortAudio, or a silent sink when there is
// none. The library's start-up and shut-down messages are kept away from the
// standard streams.
std::unique_ptr<AudioSink> OpenDefaultAudioSink();

}  // namespace velko
