// A sound device that takes mono float samples with a blocking write: the
// sink's own thread keeps it fed. Two back ends: a sound server's stream
// (PulseAudio, and PipeWire through its PulseAudio service) through this
// program's own client of its protocol, where one is running, and ALSA
// directly otherwise, its library loaded at run time (the package only
// recommends it). Neither opens any other back end or probes devices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace velko {

class PcmOutput {
 public:
  virtual ~PcmOutput() = default;  // closes the device
  // Blocks while the device's buffer is full; false when the device failed.
  virtual bool Write(const float* samples, size_t count) = 0;
  // How long until a sample written now is heard; nothing where the device
  // does not say.
  virtual std::optional<uint64_t> DelayMicroseconds() = 0;
};

// The device's buffer is kept near bufferMicroseconds, so that a sample
// written now is heard about that much later.
struct PcmFormat {
  uint32_t sampleRate;
  uint32_t bufferMicroseconds;
};

// ALSA's shared library, by its run-time name.
inline constexpr const char* kAlsaLibrary = "libasound.so.2";

// Nothing when the library, the server or the device is missing.
std::unique_ptr<PcmOutput> OpenServerOutput(const PcmFormat& format);
std::unique_ptr<PcmOutput> OpenAlsaOutput(const PcmFormat& format);

// The server's output where a server is running (its socket is there, or
// PULSE_SERVER names one on a unix socket), ALSA's default device otherwise
// or when that fails. A machine without a server is never made to start
// one.
std::unique_ptr<PcmOutput> OpenDefaultOutput(const PcmFormat& format);
// Loads ALSA's library where OpenDefaultOutput would use it now, so that
// opening the device later takes only the opening.
void LoadDefaultOutputLibrary();

// ALSA's library is never unmapped: it keeps state and exit handlers of its
// own that may outlive a stream, and a leak checker names an allocation's
// library only while it is mapped.
void* LoadSoundLibrary(const char* name);

}  // namespace velko
