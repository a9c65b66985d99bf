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
  // Whether the tones reach a device: not for a silent sink, nor before the
  // device has been opened (at Prepare or with the first tone), nor when
  // opening it failed.
  virtual bool HasDevice() const = 0;
  // Opens the device now, off the caller's thread, so that the first tone
  // finds it ready; without it the device opens with the first tone, which
  // then starts as late as the opening takes beyond the sink's latency.
  virtual void Prepare() {}
  // Ends the sound within a bounded time (a tenth of a second), whatever
  // the sound library does. False when the library did not come back and
  // its thread was left behind: the process should then end without the
  // exit handlers, which may wait on the library too.
  virtual bool Close() { return true; }
};

// A sink that plays nothing.
std::unique_ptr<AudioSink> MakeSilentSink();

// The default output device (a sound server's stream, or ALSA's default
// device where no server runs), or silence when there is none. The
// library's messages are kept away from the standard streams.
std::unique_ptr<AudioSink> OpenDefaultAudioSink();

}  // namespace velko
