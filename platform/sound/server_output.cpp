// The sound server's output (PulseAudio, or PipeWire's PulseAudio service):
// one playback stream on the default sink, through this program's own
// client of the server's protocol (platform/sound/pulse_stream.h), so that
// no sound library and nothing it would pull in is loaded.
#include <time.h>

#include <cstdlib>

#include "platform/sound/pcm_output.h"
#include "platform/sound/pulse_stream.h"
#include "platform/sound/server_address.h"

namespace velko {
namespace {

// How long a server may take to answer or to ask for more before it is
// taken as gone (the stream then fails, as a device that fails).
constexpr int kServerTimeoutMilliseconds = 2000;
// How often the server is asked where the stream is; in between, the
// account is carried on by the bytes written and the time gone by.
constexpr uint64_t kLatencyRefreshMicroseconds = 10000;

uint64_t MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

class ServerOutput : public PcmOutput {
 public:
  ServerOutput(std::unique_ptr<pulse::PulseStream> stream, uint32_t sampleRate)
      : stream_(std::move(stream)), bytesPerSecond_(uint64_t{sampleRate} * sizeof(float)) {}

  bool Write(const float* samples, size_t count) override {
    const size_t bytes = count * sizeof(float);
    if (!stream_->Write(reinterpret_cast<const uint8_t*>(samples), bytes)) return false;
    written_ += bytes;
    return true;
  }

  // What the server said at its last answer (the sink's latency and the
  // bytes it holds), plus what was written since, less the time gone by
  // while it was playing.
  std::optional<uint64_t> DelayMicroseconds() override {
    const uint64_t now = MonotonicMicroseconds();
    if (!asked_ || now - askedAt_ >= kLatencyRefreshMicroseconds) {
      const auto latency = stream_->Latency();
      if (!latency) return std::nullopt;
      asked_ = true;
      askedAt_ = MonotonicMicroseconds();
      playing_ = latency->playing;
      writtenWhenAsked_ = written_;
      const uint64_t held =
          latency->writeIndex > latency->readIndex ? latency->writeIndex - latency->readIndex : 0;
      delayWhenAsked_ = latency->sinkMicroseconds + Microseconds(held);
      return delayWhenAsked_;
    }
    const uint64_t ahead = delayWhenAsked_ + Microseconds(written_ - writtenWhenAsked_);
    const uint64_t played = playing_ ? now - askedAt_ : 0;
    return ahead > played ? ahead - played : 0;
  }

 private:
  uint64_t Microseconds(uint64_t bytes) const {
    return bytes / bytesPerSecond_ * 1000000u +
           bytes % bytesPerSecond_ * 1000000u / bytesPerSecond_;
  }

  std::unique_ptr<pulse::PulseStream> stream_;
  uint64_t bytesPerSecond_;
  uint64_t written_ = 0;
  bool asked_ = false;
  bool playing_ = false;
  uint64_t askedAt_ = 0;
  uint64_t writtenWhenAsked_ = 0;
  uint64_t delayWhenAsked_ = 0;
};

}  // namespace

std::unique_ptr<PcmOutput> OpenServerOutput(const PcmFormat& format) {
  const std::optional<std::string> socket = SoundServerSocket();
  if (!socket) return nullptr;
  pulse::StreamOptions options;
  options.socketPath = *socket;
  options.cookie = SoundServerCookie();
  options.applicationName = "VELKO";
  options.mediaName = "PC speaker";
  if (const char* sink = std::getenv("PULSE_SINK")) options.sinkName = sink;
  options.sampleRate = format.sampleRate;
  // The whole latency (the stream's buffer and the sink's) as asked; the
  // server starts playing once that much is written.
  options.targetBytes =
      static_cast<uint32_t>(uint64_t{format.sampleRate} * format.bufferMicroseconds / 1000000u) *
      sizeof(float);
  options.timeoutMilliseconds = kServerTimeoutMilliseconds;
  std::unique_ptr<pulse::PulseStream> stream = pulse::PulseStream::Open(options);
  if (!stream) return nullptr;
  return std::make_unique<ServerOutput>(std::move(stream), format.sampleRate);
}

}  // namespace velko
