// One playback stream on a sound server, spoken to over its unix socket in
// the server's native protocol (platform/sound/pulse_protocol.h): no
// library, nothing started or probed beyond the one connection.
//
// Every wait on the server is bounded: a server that does not answer, take
// what is written or ask for more within the timeout is taken as gone, and
// the stream fails (it is never started by this client either). Unknown
// commands from the server are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/pulse_protocol.h"

namespace velko::pulse {

struct StreamOptions {
  std::string socketPath;
  std::vector<uint8_t> cookie = std::vector<uint8_t>(kCookieBytes, 0);
  std::string applicationName;
  std::string mediaName;
  std::string sinkName;  // empty: the server's default sink
  uint32_t sampleRate = 48000;
  uint32_t targetBytes = 0;  // see PlaybackRequest
  int timeoutMilliseconds = 2000;
};

class PulseStream {
 public:
  // Nothing when the server cannot be reached, refuses or does not answer.
  static std::unique_ptr<PulseStream> Open(const StreamOptions& options);
  // The same on a socket already connected (non-blocking), which the
  // stream owns and closes in any case; options.socketPath is not used.
  static std::unique_ptr<PulseStream> OpenOnSocket(int socket, const StreamOptions& options);
  // Drains what was written, deletes the stream and closes the connection.
  ~PulseStream();
  PulseStream(const PulseStream&) = delete;
  PulseStream& operator=(const PulseStream&) = delete;

  // Hands the bytes (whole samples) over as the server asks for them:
  // blocks (boundedly) while it has asked for none. False once the
  // connection has failed.
  bool Write(const uint8_t* data, size_t bytes);
  // The server's account of the stream's timing, asked now and waited for.
  std::optional<PlaybackLatency> Latency();

  // The same without waiting: AskLatency sends the question (unless one is
  // still unanswered), and the answer is taken in whenever the client next
  // reads from the server: in Write, or in HandleWhatCame, which reads what
  // has come without waiting for more.
  struct LatencyAnswer {
    PlaybackLatency latency;
    int64_t askedAt = 0;     // microseconds, CLOCK_MONOTONIC
    int64_t answeredAt = 0;  // when the answer was read
  };
  bool AskLatency();
  bool HandleWhatCame();  // false once the connection has failed
  const std::optional<LatencyAnswer>& LastLatency() const { return lastLatency_; }

 private:
  PulseStream(int socket, int timeoutMilliseconds);
  bool Start(const StreamOptions& options);
  // Sends one message and waits for its reply; nothing on an error reply,
  // a failed connection or no answer in time.
  // The message carries the tag given.
  std::optional<std::vector<uint8_t>> Call(uint32_t tag, const std::vector<uint8_t>& message,
                                           bool withCredentials = false);
  bool Send(uint32_t channel, const uint8_t* payload, size_t length, bool withCredentials);
  // Reads and handles one packet from the server (false when none comes in
  // time or the connection failed).
  bool Receive(int64_t deadline);
  bool ReadExactly(uint8_t* into, size_t length, int64_t deadline);
  bool AwaitSocket(short events, int64_t deadline);
  int64_t Deadline() const;

  int socket_;
  int timeoutMilliseconds_;
  bool broken_ = false;
  uint32_t nextTag_ = 0;
  uint32_t channel_ = kInvalidIndex;
  uint64_t requested_ = 0;  // bytes the server has asked for and not yet had
  // The reply awaited: its tag, and once it has come, its payload.
  uint32_t awaitedTag_ = 0;
  bool replyCame_ = false;
  bool replyIsError_ = false;
  std::vector<uint8_t> reply_;
  std::vector<uint8_t> packet_;
  // The latency question not waited for: its tag while it is unanswered.
  bool latencyAsked_ = false;
  uint32_t latencyTag_ = 0;
  int64_t latencyAskedAt_ = 0;
  std::optional<LatencyAnswer> lastLatency_;
};

}  // namespace velko::pulse
