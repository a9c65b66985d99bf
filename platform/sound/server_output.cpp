// The sound server's simple API (libpulse-simple): one playback stream on
// the server's default sink. PipeWire's PulseAudio service takes it too.
#include <dlfcn.h>
#include <pulse/simple.h>

#include "platform/sound/pcm_output.h"

namespace velko {
namespace {

struct ServerLibrary {
  decltype(&pa_simple_new) create = nullptr;
  decltype(&pa_simple_write) write = nullptr;
  decltype(&pa_simple_free) free = nullptr;
  decltype(&pa_simple_get_latency) latency = nullptr;

  bool Load() {
    void* handle = LoadSoundLibrary(kServerLibrary);
    if (handle == nullptr) return false;
    create = reinterpret_cast<decltype(create)>(dlsym(handle, "pa_simple_new"));
    write = reinterpret_cast<decltype(write)>(dlsym(handle, "pa_simple_write"));
    free = reinterpret_cast<decltype(free)>(dlsym(handle, "pa_simple_free"));
    latency = reinterpret_cast<decltype(latency)>(dlsym(handle, "pa_simple_get_latency"));
    return create != nullptr && write != nullptr && free != nullptr && latency != nullptr;
  }
};

class ServerOutput : public PcmOutput {
 public:
  ServerOutput(const ServerLibrary& library, pa_simple* stream)
      : library_(library), stream_(stream) {}
  ~ServerOutput() override { library_.free(stream_); }
  ServerOutput(const ServerOutput&) = delete;
  ServerOutput& operator=(const ServerOutput&) = delete;

  bool Write(const float* samples, size_t count) override {
    int error = 0;
    return library_.write(stream_, samples, count * sizeof(float), &error) == 0;
  }

  std::optional<uint64_t> DelayMicroseconds() override {
    int error = 0;
    const pa_usec_t latency = library_.latency(stream_, &error);
    if (latency == static_cast<pa_usec_t>(-1)) return std::nullopt;
    return latency;
  }

 private:
  ServerLibrary library_;
  pa_simple* stream_;
};

}  // namespace

std::unique_ptr<PcmOutput> OpenServerOutput(const PcmFormat& format) {
  ServerLibrary library;
  if (!library.Load()) return nullptr;
  const pa_sample_spec samples{PA_SAMPLE_FLOAT32LE, format.sampleRate, 1};
  // The whole latency (the stream's buffer and the sink's) as asked; the
  // server starts playing once that much is written.
  const uint32_t bytes =
      static_cast<uint32_t>(uint64_t{format.sampleRate} * format.bufferMicroseconds / 1000000u) *
      sizeof(float);
  const pa_buffer_attr buffer{static_cast<uint32_t>(-1), bytes, bytes, static_cast<uint32_t>(-1),
                              static_cast<uint32_t>(-1)};
  int error = 0;
  pa_simple* stream = library.create(nullptr, "VELKO", PA_STREAM_PLAYBACK, nullptr, "PC speaker",
                                     &samples, nullptr, &buffer, &error);
  if (stream == nullptr) return nullptr;
  return std::make_unique<ServerOutput>(library, stream);
}

}  // namespace velko
