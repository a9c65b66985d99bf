// The sound server's native protocol (PulseAudio's, which PipeWire's
// PulseAudio service speaks too), as far as one playback stream needs it:
// the packets' framing, the typed fields of their messages, the requests
// the client sends and the replies it reads. Pure encoding and parsing, no
// I/O; every read is bounds-checked, so that a broken or hostile server
// cannot make the client read past what it sent.
//
// A packet is a descriptor of five big-endian 32-bit words (payload length,
// channel, a 64-bit seek offset in two halves, flags) and its payload. On
// the control channel the payload is a message: a command, a tag (the
// sequence number a reply carries back) and the command's fields, each a
// type byte and its value (integers big-endian). On a stream's channel the
// payload is audio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velko::pulse {

// The version this client announces and writes its requests for. Every
// field it sends and reads is the one that version has, on both PulseAudio
// and PipeWire; a server older than it is not used.
inline constexpr uint32_t kProtocolVersion = 15;
inline constexpr uint32_t kVersionMask = 0xFFFF;  // the rest of the word are flags (memory sharing)

inline constexpr uint32_t kControlChannel = 0xFFFFFFFF;
inline constexpr uint32_t kInvalidIndex = 0xFFFFFFFF;
inline constexpr size_t kDescriptorBytes = 20;
// The largest packet taken from a server: far above any reply this client
// asks for (the largest, a new stream's, is under a hundred bytes), far
// below what would cost memory. A larger one ends the connection.
inline constexpr uint32_t kMostPacketBytes = 64 * 1024;
inline constexpr size_t kCookieBytes = 256;

enum Command : uint32_t {
  kError = 0,
  kReply = 2,
  kCreatePlaybackStream = 3,
  kDeletePlaybackStream = 4,
  kAuth = 8,
  kSetClientName = 9,
  kDrainPlaybackStream = 12,
  kGetPlaybackLatency = 14,
  // From the server.
  kRequest = 61,
  kUnderflow = 63,
  kPlaybackStreamKilled = 64,
  kStarted = 86,
};

// The field types.
enum Tag : uint8_t {
  kTagString = 't',
  kTagNullString = 'N',
  kTagU32 = 'L',
  kTagU8 = 'B',
  kTagU64 = 'R',
  kTagS64 = 'r',
  kTagSampleFormat = 'a',
  kTagArbitrary = 'x',
  kTagTrue = '1',
  kTagFalse = '0',
  kTagTimeval = 'T',
  kTagMicroseconds = 'U',
  kTagChannelMap = 'm',
  kTagChannelVolumes = 'v',
  kTagPropertyList = 'P',
};

inline constexpr uint8_t kSampleFloat32LittleEndian = 5;
inline constexpr uint8_t kChannelMono = 0;
inline constexpr uint32_t kVolumeNormal = 0x10000;

struct Descriptor {
  uint32_t length = 0;
  uint32_t channel = kControlChannel;
  uint32_t offsetHigh = 0;
  uint32_t offsetLow = 0;
  uint32_t flags = 0;  // for audio, the seek mode: 0, after what was written
};

void EncodeDescriptor(const Descriptor& descriptor, uint8_t out[kDescriptorBytes]);
Descriptor DecodeDescriptor(const uint8_t in[kDescriptorBytes]);

// A message's fields, written in order.
class FieldWriter {
 public:
  FieldWriter(uint32_t command, uint32_t tag);
  void U32(uint32_t value);
  void Bool(bool value);
  void String(std::string_view value);
  void NullString();
  void Arbitrary(const uint8_t* data, size_t length);
  void SampleFormat(uint8_t format, uint8_t channels, uint32_t rate);
  void ChannelMap(uint8_t position);  // one channel
  void ChannelVolumes(uint32_t volume);
  void Timeval(uint64_t seconds, uint32_t microseconds);
  struct Property {
    std::string_view key;
    std::string_view value;  // a text: sent with its terminating zero
  };
  void PropertyList(const std::vector<Property>& properties);
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  void Raw32(uint32_t value);
  std::vector<uint8_t> bytes_;
};

// A message's fields, read in order. Every read checks the type and the
// bounds and returns false, for good, once one fails.
class FieldReader {
 public:
  FieldReader(const uint8_t* data, size_t length) : data_(data), length_(length) {}
  bool U32(uint32_t& value);
  bool U64(uint64_t& value);  // an unsigned or signed 64-bit field, or microseconds
  bool Bool(bool& value);
  bool SkipTimeval();
  bool AtEnd() const { return ok_ && at_ == length_; }
  bool Ok() const { return ok_; }

 private:
  bool Type(uint8_t expected);
  bool Take(size_t count, const uint8_t*& from);
  bool Raw32(uint32_t& value);
  const uint8_t* data_;
  size_t length_;
  size_t at_ = 0;
  bool ok_ = true;
};

// A control packet's message, its fields after the command and the tag
// (each a typed 32-bit field).
inline constexpr size_t kMessageHeadBytes = 10;
struct Message {
  uint32_t command = 0;
  uint32_t tag = 0;
  FieldReader fields{nullptr, 0};
};
std::optional<Message> ParseMessage(const uint8_t* payload, size_t length);

// The requests.
std::vector<uint8_t> AuthRequest(uint32_t tag, const uint8_t cookie[kCookieBytes]);
std::vector<uint8_t> SetClientNameRequest(uint32_t tag, std::string_view applicationName);
struct PlaybackRequest {
  uint32_t sampleRate = 48000;
  std::string_view sinkName;  // empty: the server's default sink
  std::string_view mediaName;
  // The whole latency asked (the stream's buffer and the sink's), in bytes;
  // the server starts playing once that much is written.
  uint32_t targetBytes = 0;
};
std::vector<uint8_t> CreatePlaybackStreamRequest(uint32_t tag, const PlaybackRequest& request);
std::vector<uint8_t> GetPlaybackLatencyRequest(uint32_t tag, uint32_t channel, uint64_t seconds,
                                               uint32_t microseconds);
std::vector<uint8_t> StreamRequest(Command command, uint32_t tag, uint32_t channel);

// The replies' fields (after the command and the tag).
std::optional<uint32_t> ParseAuthReply(FieldReader fields);  // the server's version
struct PlaybackStream {
  uint32_t channel = 0;
  uint32_t requestedBytes = 0;  // what the server takes now
};
std::optional<PlaybackStream> ParseCreatePlaybackStreamReply(FieldReader fields);
struct PlaybackLatency {
  uint64_t sinkMicroseconds = 0;  // the sink's latency and what it holds of the stream
  bool playing = false;
  uint64_t writeIndex = 0;  // bytes
  uint64_t readIndex = 0;
};
std::optional<PlaybackLatency> ParseLatencyReply(FieldReader fields);
// A REQUEST command's fields: the server takes that many bytes more.
struct Request {
  uint32_t channel = 0;
  uint32_t bytes = 0;
};
std::optional<Request> ParseRequest(FieldReader fields);
// A stream-wide command from the server (killed, underflow, started): its
// channel.
std::optional<uint32_t> ParseStreamCommand(FieldReader fields);

}  // namespace velko::pulse
