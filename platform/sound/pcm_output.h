// A sound device that takes mono float samples with a blocking write: the
// sink's own thread keeps it fed. Two back ends, each loaded at run time
// from its shared library (the package only recommends them): a sound
// server's simple API (PulseAudio, and PipeWire through its PulseAudio
// service), where one is running, and ALSA directly otherwise. Neither
// opens any other back end or probes devices.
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

// The shared libraries of the two back ends, by their run-time names.
inline constexpr const char* kServerLibrary = "libpulse-simple.so.0";
inline constexpr const char* kAlsaLibrary = "libasound.so.2";

// Nothing when the library, the server or the device is missing.
std::unique_ptr<PcmOutput> OpenServerOutput(const PcmFormat& format);
std::unique_ptr<PcmOutput> OpenAlsaOutput(const PcmFormat& format);

// Whether a sound server takes streams here: PULSE_SERVER names one, or its
// socket is in the user's runtime directory.
bool SoundServerRunning();

// The server's output where a server is running (its socket is there, or
// PULSE_SERVER names one), ALSA's default device otherwise or when that
// fails. A machine without a server is never made to start one.
std::unique_ptr<PcmOutput> OpenDefaultOutput(const PcmFormat& format);
// Loads the library that OpenDefaultOutput would use now, so that opening
// the device later takes only the opening.
void LoadDefaultOutputLibrary();

// The back ends' libraries are never unmapped: they keep threads, state and
// exit handlers of their own that may outlive a stream, and a leak checker
// names an allocation's library only while it is mapped.
void* LoadSoundLibrary(const char* name);

}  // namespace velko
