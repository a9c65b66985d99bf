/*
 * Plays audio through one server connection, with every incoming packet passing through Receive.
 * Receive updates the shared state: the bytes the server has asked for, the reply a Call awaits
 * and the last latency answer. Write, Call and Latency send, then loop on Receive until the state
 * they need has changed or a deadline passes. Opening runs authentication, client name and stream
 * creation in that order, and only then is there a channel to write to. A failure on the
 * connection sets broken_, which is never cleared and stops further traffic. Nothing here locks,
 * so calls on one stream must not overlap.
 */
#include "platform/sound/pulse_stream.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace velko::pulse {
namespace {

// The monotonic clock keeps deadlines and latency times unaffected when the wall clock is set.
int64_t MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

int64_t MonotonicMilliseconds() { return MonotonicMicroseconds() / 1000; }

constexpr uint32_t kFrameBytes = sizeof(float);  // one channel of 32-bit float samples

}  // namespace

std::unique_ptr<PulseStream> PulseStream::Open(const StreamOptions& options) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its terminating zero, hence the >=: with Linux's 108-byte sun_path,
  // 107 characters is the longest that fits.
  if (options.socketPath.empty() || options.socketPath.size() >= sizeof address.sun_path ||
      options.cookie.size() != kCookieBytes) {
    return nullptr;
  }
  std::memcpy(address.sun_path, options.socketPath.c_str(), options.socketPath.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  // A unix socket connects at once or not at all (a server whose queue of
  // connections is full is not waited for).
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return nullptr;
  }
  return OpenOnSocket(fd, options);
}

std::unique_ptr<PulseStream> PulseStream::OpenOnSocket(int fd, const StreamOptions& options) {
  // The stream takes the socket over before anything is checked, so every failure below closes it
  // through the destructor, and callers must not close it again.
  std::unique_ptr<PulseStream> stream(new PulseStream(fd, options.timeoutMilliseconds));
  if (options.cookie.size() != kCookieBytes || !stream->Start(options)) {
    stream->broken_ = true;  // nothing to drain: closed at once
    return nullptr;
  }
  return stream;
}

PulseStream::PulseStream(int socket, int timeoutMilliseconds)
    : socket_(socket), timeoutMilliseconds_(timeoutMilliseconds) {}

PulseStream::~PulseStream() {
  if (!broken_ && channel_ != kInvalidIndex) {
    // The drain comes first, since deleting the stream would discard what is still unplayed. Both
    // calls can block, though boundedly; if the drain gets no answer, broken_ is set and the
    // second Call returns at once.
    uint32_t tag = nextTag_++;
    Call(tag, StreamRequest(kDrainPlaybackStream, tag, channel_));
    tag = nextTag_++;
    Call(tag, StreamRequest(kDeletePlaybackStream, tag, channel_));
  }
  close(socket_);
}

bool PulseStream::Start(const StreamOptions& options) {
  // The cookie, and the process's credentials on the same packet: a server
  // of the same user takes either.
  uint32_t tag = nextTag_++;
  const auto auth = Call(tag, AuthRequest(tag, options.cookie.data()), true);
  if (!auth) return false;
  const auto version = ParseAuthReply(FieldReader(auth->data(), auth->size()));
  if (!version || *version < kProtocolVersion) return false;
  tag = nextTag_++;
  if (!Call(tag, SetClientNameRequest(tag, options.applicationName))) return false;
  PlaybackRequest request;
  request.sampleRate = options.sampleRate;
  request.sinkName = options.sinkName;
  request.mediaName = options.mediaName;
  request.targetBytes = options.targetBytes;
  tag = nextTag_++;
  const auto created = Call(tag, CreatePlaybackStreamRequest(tag, request));
  if (!created) return false;
  const auto stream = ParseCreatePlaybackStreamReply(FieldReader(created->data(), created->size()));
  if (!stream) return false;
  // Call stops reading at the reply, so a request for data sent right behind it is still in the
  // socket and is matched against the channel set here.
  channel_ = stream->channel;
  // The creation reply already grants a first amount, so Write can send before any request
  // arrives.
  requested_ = stream->requestedBytes;
  return true;
}

bool PulseStream::Write(const uint8_t* data, size_t bytes) {
  bytes -= bytes % kFrameBytes;  // whole samples only
  while (bytes > 0 && !broken_) {
    // Takes the smaller of what is asked and what is left, rounded down to whole samples. With 10
    // bytes asked and 100 to write, 8 go out and 2 stay in requested_; that is less than a sample,
    // so the next round waits until further requests bring it to 4.
    const uint64_t room = std::min<uint64_t>(requested_, bytes) / kFrameBytes * kFrameBytes;
    if (room == 0) {
      // One wait for the server to ask for more, whatever else it sends
      // meanwhile.
      const int64_t deadline = Deadline();
      while (requested_ < kFrameBytes && !broken_) {
        if (!Receive(deadline)) broken_ = true;
      }
      continue;
    }
    if (!Send(channel_, data, room, false)) break;
    requested_ -= room;
    data += room;
    bytes -= room;
  }
  return !broken_;
}

std::optional<PlaybackLatency> PulseStream::Latency() {
  // The old answer is cleared so that an error reply yields nothing rather than stale figures. If
  // a question from AskLatency is still open, no second one is sent and this waits for that
  // answer.
  lastLatency_.reset();
  if (!AskLatency()) return std::nullopt;
  const int64_t deadline = Deadline();
  while (latencyAsked_) {
    if (!Receive(deadline)) {
      broken_ = true;
      return std::nullopt;
    }
  }
  if (!lastLatency_) return std::nullopt;
  return lastLatency_->latency;
}

bool PulseStream::AskLatency() {
  if (broken_) return false;
  // Only one tag is kept for latency, so a second question could not be told from the first; an
  // open one counts as asked.
  if (latencyAsked_) return true;
  timeval now{};
  gettimeofday(&now, nullptr);
  latencyTag_ = nextTag_++;
  // The wall-clock time goes into the message, whose time stamps are skipped in the reply; this
  // monotonic time is the one reported with the answer.
  latencyAskedAt_ = MonotonicMicroseconds();
  const auto message = GetPlaybackLatencyRequest(
      latencyTag_, channel_, static_cast<uint64_t>(now.tv_sec), static_cast<uint32_t>(now.tv_usec));
  if (!Send(kControlChannel, message.data(), message.size(), false)) return false;
  latencyAsked_ = true;
  return true;
}

bool PulseStream::HandleWhatCame() {
  // A server that leaves the question unanswered that long is gone.
  if (latencyAsked_ &&
      MonotonicMicroseconds() - latencyAskedAt_ > int64_t{1000} * timeoutMilliseconds_)
    broken_ = true;
  while (!broken_) {
    pollfd watched{socket_, POLLIN, 0};
    // A zero timeout only looks, and the loop ends once nothing is waiting. A closed connection
    // also counts as ready, so the failure surfaces in Receive.
    if (poll(&watched, 1, 0) <= 0) break;
    // A packet begun is read whole (the rest is due at once).
    if (!Receive(Deadline())) broken_ = true;
  }
  return !broken_;
}

std::optional<std::vector<uint8_t>> PulseStream::Call(uint32_t tag,
                                                      const std::vector<uint8_t>& message,
                                                      bool withCredentials) {
  if (broken_) return std::nullopt;
  // Set before sending, so that Receive can recognise the reply. There is one slot for an awaited
  // reply, so calls cannot be nested; requests and latency answers that arrive meanwhile are still
  // handled.
  awaitedTag_ = tag;
  replyCame_ = false;
  if (!Send(kControlChannel, message.data(), message.size(), withCredentials)) return std::nullopt;
  const int64_t deadline = Deadline();
  while (!replyCame_) {
    if (!Receive(deadline)) {
      broken_ = true;
      return std::nullopt;
    }
  }
  // An error reply refuses this one request but leaves the connection usable, so broken_ stays
  // unset.
  if (replyIsError_) return std::nullopt;
  return std::move(reply_);
}

bool PulseStream::Send(uint32_t channel, const uint8_t* payload, size_t length,
                       bool withCredentials) {
  uint8_t descriptor[kDescriptorBytes];
  EncodeDescriptor(Descriptor{static_cast<uint32_t>(length), channel, 0, 0, 0}, descriptor);
  // Descriptor and payload leave in one call without being joined in a buffer. The const_cast is
  // needed because iovec has no const form; sendmsg only reads.
  iovec parts[2] = {{descriptor, sizeof descriptor}, {const_cast<uint8_t*>(payload), length}};
  msghdr header{};
  header.msg_iov = parts;
  header.msg_iovlen = 2;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
  if (withCredentials) {
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* credentials = CMSG_FIRSTHDR(&header);
    credentials->cmsg_level = SOL_SOCKET;
    credentials->cmsg_type = SCM_CREDENTIALS;
    credentials->cmsg_len = CMSG_LEN(sizeof(ucred));
    const ucred mine{getpid(), getuid(), getgid()};
    std::memcpy(CMSG_DATA(credentials), &mine, sizeof mine);
  }
  const int64_t deadline = Deadline();
  size_t left = sizeof descriptor + length;
  while (left > 0) {
    const ssize_t sent = sendmsg(socket_, &header, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if ((errno == EAGAIN || errno == EINTR) && AwaitSocket(POLLOUT, deadline)) continue;
      // Part of the packet may already be out, and the server would take whatever came next for
      // the rest of it, so the connection cannot be used again.
      broken_ = true;
      return false;
    }
    // The credentials go with the first part only; the rest follows.
    header.msg_control = nullptr;
    header.msg_controllen = 0;
    left -= static_cast<size_t>(sent);
    size_t done = static_cast<size_t>(sent);
    // Skips the parts sent whole, then moves into the one sent partly. If 50 bytes go out of a
    // 20-byte descriptor and 100 of payload, the descriptor is dropped and the payload resumes at
    // byte 30 with 70 left.
    while (header.msg_iovlen > 0 && done >= header.msg_iov[0].iov_len) {
      done -= header.msg_iov[0].iov_len;
      ++header.msg_iov;
      --header.msg_iovlen;
    }
    if (header.msg_iovlen > 0) {
      header.msg_iov[0].iov_base = static_cast<uint8_t*>(header.msg_iov[0].iov_base) + done;
      header.msg_iov[0].iov_len -= done;
    }
  }
  return true;
}

// A false return is final, and each caller sets broken_ on it: after a deadline in mid-packet the
// next byte read would no longer be the start of a descriptor.
bool PulseStream::Receive(int64_t deadline) {
  uint8_t bytes[kDescriptorBytes];
  if (!ReadExactly(bytes, sizeof bytes, deadline)) return false;
  const Descriptor descriptor = DecodeDescriptor(bytes);
  // Checked before the resize, since the length is the server's word and could ask for almost 4
  // GiB.
  if (descriptor.length > kMostPacketBytes) return false;
  packet_.resize(descriptor.length);
  if (!ReadExactly(packet_.data(), packet_.size(), deadline)) return false;
  if (descriptor.channel != kControlChannel) return true;  // audio: a playback stream gets none
  const auto message = ParseMessage(packet_.data(), packet_.size());
  if (!message) return false;
  switch (message->command) {
    case kReply:
    case kError:
      // Tested before the awaited reply, because a latency question may be open while a Call
      // waits. All tags come from nextTag_, so the two differ; a reply matching neither is
      // dropped.
      if (latencyAsked_ && message->tag == latencyTag_) {
        latencyAsked_ = false;
        const auto latency =
            message->command == kReply ? ParseLatencyReply(message->fields) : std::nullopt;
        if (latency)
          lastLatency_ = LatencyAnswer{*latency, latencyAskedAt_, MonotonicMicroseconds()};
      } else if (message->tag == awaitedTag_ && !replyCame_) {
        replyCame_ = true;
        replyIsError_ = message->command == kError;
        // ParseMessage has read the head, so the packet holds at least these ten bytes and the
        // range is valid, if perhaps empty.
        reply_.assign(packet_.begin() + kMessageHeadBytes, packet_.end());
      }
      return true;
    case kRequest:
      if (const auto request = ParseRequest(message->fields);
          request && request->channel == channel_) {
        // Requests add up: each grants more on top of what is still unsent, and Write takes off
        // what it sends.
        requested_ += request->bytes;
      }
      return true;
    case kPlaybackStreamKilled:
      // Reporting the killed stream as a failure makes the caller set broken_, so the destructor
      // does not try to drain or delete it.
      if (const auto channel = ParseStreamCommand(message->fields); channel && *channel == channel_)
        return false;
      return true;
    default:
      return true;  // anything else (started, underflow, events) changes nothing here
  }
}

// Tries the socket before looking at the clock, so data already there is read even past the
// deadline. A length of zero, as with an empty payload, succeeds without touching the socket.
bool PulseStream::ReadExactly(uint8_t* into, size_t length, int64_t deadline) {
  while (length > 0) {
    const ssize_t got = recv(socket_, into, length, MSG_DONTWAIT);
    if (got > 0) {
      into += got;
      length -= static_cast<size_t>(got);
    } else if (got == 0) {
      return false;  // the server closed the connection
    } else if ((errno != EAGAIN && errno != EINTR) || !AwaitSocket(POLLIN, deadline)) {
      return false;
    }
  }
  return true;
}

bool PulseStream::AwaitSocket(short events, int64_t deadline) {
  const int64_t left = deadline - MonotonicMilliseconds();
  if (left <= 0) return false;
  pollfd watched{socket_, events, 0};
  const int ready = poll(&watched, 1, static_cast<int>(left));
  // An interrupted poll counts as ready: the caller simply tries again, and the time left is
  // worked out afresh from the same deadline, so signals do not lengthen the wait.
  return ready > 0 || (ready < 0 && errno == EINTR);
}

// Each wait takes its own deadline. A Call has one for sending and another for the reply, so with
// 2000 ms it may last about 4 seconds.
int64_t PulseStream::Deadline() const { return MonotonicMilliseconds() + timeoutMilliseconds_; }

}  // namespace velko::pulse
