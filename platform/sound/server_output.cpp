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
// How often the server is asked where the stream is once it plays; in
// between, the account is carried on by the bytes written and the time gone
// by.
constexpr int64_t kLatencyRefreshMicroseconds = 10000;

int64_t MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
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

  // Where the server said the stream was at its last answer (the sink's
  // latency, and what it holds: all written since less what it had read),
  // less the time gone by since while it was playing. The server is asked
  // again every so often, and at every write while it said the stream was
  // not yet playing; its answer is taken in later, without waiting.
  std::optional<uint64_t> DelayMicroseconds() override {
    if (!stream_->HandleWhatCame()) return std::nullopt;
    const int64_t now = MonotonicMicroseconds();
    const auto& answer = stream_->LastLatency();
    if (!answer || !answer->latency.playing ||
        now - answer->askedAt >= kLatencyRefreshMicroseconds) {
      stream_->AskLatency();
    }
    if (!answer) return std::nullopt;
    const pulse::PlaybackLatency& latency = answer->latency;
    const uint64_t held = written_ > latency.readIndex ? written_ - latency.readIndex : 0;
    const uint64_t ahead = latency.sinkMicroseconds + Microseconds(held);
    // The server took its account between the question and the answer:
    // halfway, within their round trip.
    const int64_t takenAt = answer->askedAt + (answer->answeredAt - answer->askedAt) / 2;
    const uint64_t played = latency.playing && now > takenAt ? uint64_t(now - takenAt) : 0;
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
