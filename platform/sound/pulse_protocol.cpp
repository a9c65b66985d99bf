/*
 * Turns the client's requests into bytes and the server's messages back into values, holding no
 * state between calls. A request starts a FieldWriter with its command and tag, appends typed
 * fields in the order the server expects, and returns the payload alone; the descriptor that
 * frames it is encoded separately. Incoming payloads go through ParseMessage, which consumes the
 * command and tag and leaves a FieldReader at the first field for one of the reply parsers. The
 * reader's failure is sticky, so parsers chain reads and test the outcome once.
 */
#include "platform/sound/pulse_protocol.h"

namespace velko::pulse {
namespace {

void Put32(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

// Each byte is widened before the shift; left as a promoted int, a first byte of 0x80 or more
// would be shifted into the sign bit. The bytes 00 01 00 00 give 0x10000, or 65536.
uint32_t Get32(const uint8_t* in) {
  return uint32_t{in[0]} << 24 | uint32_t{in[1]} << 16 | uint32_t{in[2]} << 8 | uint32_t{in[3]};
}

}  // namespace

void EncodeDescriptor(const Descriptor& descriptor, uint8_t out[kDescriptorBytes]) {
  Put32(out, descriptor.length);
  Put32(out + 4, descriptor.channel);
  Put32(out + 8, descriptor.offsetHigh);
  Put32(out + 12, descriptor.offsetLow);
  Put32(out + 16, descriptor.flags);
}

Descriptor DecodeDescriptor(const uint8_t in[kDescriptorBytes]) {
  return Descriptor{Get32(in), Get32(in + 4), Get32(in + 8), Get32(in + 12), Get32(in + 16)};
}

// Both go out as typed fields of five bytes (type and value), which makes the ten bytes of
// kMessageHeadBytes that the stream cuts off a reply.
FieldWriter::FieldWriter(uint32_t command, uint32_t tag) {
  U32(command);
  U32(tag);
}

// Writes the value with no type byte, for use inside a field whose own type byte is already out. A
// plain integer field must go through U32, or the server would take its first byte for a type.
void FieldWriter::Raw32(uint32_t value) {
  uint8_t bytes[4];
  Put32(bytes, value);
  bytes_.insert(bytes_.end(), bytes, bytes + 4);
}

void FieldWriter::U32(uint32_t value) {
  bytes_.push_back(kTagU32);
  Raw32(value);
}

// The type byte is itself the value, so the field is one byte long.
void FieldWriter::Bool(bool value) { bytes_.push_back(value ? kTagTrue : kTagFalse); }

// The text ends at its zero, with no length sent, so value must not contain a zero byte itself.
void FieldWriter::String(std::string_view value) {
  bytes_.push_back(kTagString);
  bytes_.insert(bytes_.end(), value.begin(), value.end());
  bytes_.push_back(0);
}

void FieldWriter::NullString() { bytes_.push_back(kTagNullString); }

void FieldWriter::Arbitrary(const uint8_t* data, size_t length) {
  bytes_.push_back(kTagArbitrary);
  Raw32(static_cast<uint32_t>(length));
  bytes_.insert(bytes_.end(), data, data + length);
}

void FieldWriter::SampleFormat(uint8_t format, uint8_t channels, uint32_t rate) {
  bytes_.push_back(kTagSampleFormat);
  bytes_.push_back(format);
  bytes_.push_back(channels);
  Raw32(rate);
}

// The 1 is the number of channels that follow. It has to agree with the count given to
// SampleFormat and with the one ChannelVolumes writes.
void FieldWriter::ChannelMap(uint8_t position) {
  bytes_.push_back(kTagChannelMap);
  bytes_.push_back(1);
  bytes_.push_back(position);
}

void FieldWriter::ChannelVolumes(uint32_t volume) {
  bytes_.push_back(kTagChannelVolumes);
  bytes_.push_back(1);
  Raw32(volume);
}

void FieldWriter::Timeval(uint64_t seconds, uint32_t microseconds) {
  bytes_.push_back(kTagTimeval);
  Raw32(static_cast<uint32_t>(seconds));
  Raw32(microseconds);
}

// Each entry is the key, the value's length as a field of its own, then the value as an arbitrary
// field that repeats the length. The value "abc" has length 4 with its zero: L 0 0 0 4, x 0 0 0 4,
// a b c 0. A null string where the next key would stand ends the list, so an empty list is just
// the type byte and that null.
void FieldWriter::PropertyList(const std::vector<Property>& properties) {
  bytes_.push_back(kTagPropertyList);
  for (const Property& property : properties) {
    String(property.key);
    const size_t length = property.value.size() + 1;
    U32(static_cast<uint32_t>(length));
    bytes_.push_back(kTagArbitrary);
    Raw32(static_cast<uint32_t>(length));
    bytes_.insert(bytes_.end(), property.value.begin(), property.value.end());
    bytes_.push_back(0);
  }
  NullString();
}

bool FieldReader::Take(size_t count, const uint8_t*& from) {
  // Compares with what is left instead of adding count to at_, which could wrap; at_ never passes
  // length_, so the subtraction cannot. With 10 bytes and at_ at 8, asking for 4 finds 2 left and
  // fails. A failure moves nothing but clears ok_, and that refuses every later read.
  if (!ok_ || length_ - at_ < count) return ok_ = false;
  from = data_ + at_;
  at_ += count;
  return true;
}

bool FieldReader::Type(uint8_t expected) {
  const uint8_t* type = nullptr;
  if (!Take(1, type)) return false;
  // The type byte is already consumed here, so a mismatch cannot be retried as another type;
  // optional fields would need a way to look ahead.
  if (*type != expected) return ok_ = false;
  return true;
}

bool FieldReader::Raw32(uint32_t& value) {
  const uint8_t* bytes = nullptr;
  if (!Take(4, bytes)) return false;
  value = Get32(bytes);
  return true;
}

bool FieldReader::U32(uint32_t& value) { return Type(kTagU32) && Raw32(value); }

// The three types share one layout, the high word first. A signed value keeps its bit pattern: -1
// arrives as 0xFFFFFFFFFFFFFFFF, and the caller must convert it if the sign matters.
bool FieldReader::U64(uint64_t& value) {
  const uint8_t* type = nullptr;
  if (!Take(1, type)) return false;
  if (*type != kTagU64 && *type != kTagS64 && *type != kTagMicroseconds) return ok_ = false;
  uint32_t high = 0;
  uint32_t low = 0;
  if (!Raw32(high) || !Raw32(low)) return false;
  value = uint64_t{high} << 32 | low;
  return true;
}

bool FieldReader::Bool(bool& value) {
  const uint8_t* type = nullptr;
  if (!Take(1, type)) return false;
  if (*type != kTagTrue && *type != kTagFalse) return ok_ = false;
  value = *type == kTagTrue;
  return true;
}

bool FieldReader::SkipTimeval() {
  // The eight bytes are the seconds and the microseconds, 32 bits each; the pointer only satisfies
  // Take.
  const uint8_t* bytes = nullptr;
  return Type(kTagTimeval) && Take(8, bytes);
}

// The fields are not copied: the reader in the message points into payload, which must stay
// unchanged while they are read. A payload too short for the command and tag, or with other types
// there, gives nothing.
std::optional<Message> ParseMessage(const uint8_t* payload, size_t length) {
  Message message;
  message.fields = FieldReader(payload, length);
  if (!message.fields.U32(message.command) || !message.fields.U32(message.tag)) return std::nullopt;
  return message;
}

std::vector<uint8_t> AuthRequest(uint32_t tag, const uint8_t cookie[kCookieBytes]) {
  FieldWriter fields(kAuth, tag);
  fields.U32(kProtocolVersion);  // no flags: no shared memory
  fields.Arbitrary(cookie, kCookieBytes);
  return fields.Bytes();
}

std::vector<uint8_t> SetClientNameRequest(uint32_t tag, std::string_view applicationName) {
  FieldWriter fields(kSetClientName, tag);
  fields.PropertyList({{"application.name", applicationName}});
  return fields.Bytes();
}

// Fields carry a type but no name, so the server knows them by position alone. Adding, dropping or
// swapping one shifts the meaning of all that follow, and the set must stay the one
// kProtocolVersion defines.
std::vector<uint8_t> CreatePlaybackStreamRequest(uint32_t tag, const PlaybackRequest& request) {
  FieldWriter fields(kCreatePlaybackStream, tag);
  fields.SampleFormat(kSampleFloat32LittleEndian, 1, request.sampleRate);
  fields.ChannelMap(kChannelMono);
  fields.U32(kInvalidIndex);  // the sink by name, or the default one
  if (request.sinkName.empty()) {
    fields.NullString();
  } else {
    fields.String(request.sinkName);
  }
  fields.U32(kInvalidIndex);  // the longest the buffer may grow: the server's choice
  fields.Bool(false);         // started corked
  // One channel of 32-bit floats takes 4 bytes a frame, so at 48000 Hz a target of 20 ms is 960
  // frames, or 3840 bytes.
  fields.U32(request.targetBytes);
  fields.U32(request.targetBytes);  // written before playing starts
  fields.U32(kInvalidIndex);        // the least the server asks for: its choice
  fields.U32(0);                    // synchronised with no other stream
  fields.ChannelVolumes(kVolumeNormal);
  // Version 12: no remapping, remixing, fixed format, rate or channels, no
  // moving to another sink, no variable rate.
  for (int i = 0; i < 7; ++i) fields.Bool(false);
  // Version 13: not muted; the latency adjusted so that the whole of it
  // (the sink's included) is targetBytes; the stream's properties.
  fields.Bool(false);
  fields.Bool(true);
  fields.PropertyList({{"media.name", request.mediaName}});
  // Version 14: the volume above is not set (the server's own stands);
  // requests come when the server needs them, not early.
  fields.Bool(false);
  fields.Bool(false);
  // Version 15: mute not set; the stream may let the sink suspend; the
  // stream is made even on a suspended sink.
  fields.Bool(false);
  fields.Bool(false);
  fields.Bool(false);
  return fields.Bytes();
}

std::vector<uint8_t> GetPlaybackLatencyRequest(uint32_t tag, uint32_t channel, uint64_t seconds,
                                               uint32_t microseconds) {
  FieldWriter fields(kGetPlaybackLatency, tag);
  fields.U32(channel);
  fields.Timeval(seconds, microseconds);
  return fields.Bytes();
}

std::vector<uint8_t> StreamRequest(Command command, uint32_t tag, uint32_t channel) {
  FieldWriter fields(command, tag);
  fields.U32(channel);
  return fields.Bytes();
}

std::optional<uint32_t> ParseAuthReply(FieldReader fields) {
  uint32_t version = 0;
  if (!fields.U32(version)) return std::nullopt;
  // The server may set flags in the upper half: 0x80000023 is version 0x23, or 35. Unmasked, any
  // such flag would pass for a very high version.
  return version & kVersionMask;
}

std::optional<PlaybackStream> ParseCreatePlaybackStreamReply(FieldReader fields) {
  PlaybackStream stream;
  uint32_t sinkInput = 0;
  // The sink input's index is not used, but has to be read to reach the byte count behind it.
  if (!fields.U32(stream.channel) || !fields.U32(sinkInput) || !fields.U32(stream.requestedBytes)) {
    return std::nullopt;
  }
  // The buffer's metrics, the sample format and the sink the server chose
  // follow (versions 9, 12 and 13): not needed.
  return stream;
}

std::optional<PlaybackLatency> ParseLatencyReply(FieldReader fields) {
  // The fields are read strictly in wire order; the source latency and both time stamps are only
  // stepped over. One failed read drops the whole answer, so a half-filled one never gets out.
  PlaybackLatency latency;
  uint64_t sourceMicroseconds = 0;
  if (!fields.U64(latency.sinkMicroseconds) || !fields.U64(sourceMicroseconds) ||
      !fields.Bool(latency.playing) || !fields.SkipTimeval() || !fields.SkipTimeval() ||
      !fields.U64(latency.writeIndex) || !fields.U64(latency.readIndex)) {
    return std::nullopt;
  }
  return latency;
}

std::optional<Request> ParseRequest(FieldReader fields) {
  Request request;
  if (!fields.U32(request.channel) || !fields.U32(request.bytes)) return std::nullopt;
  return request;
}

std::optional<uint32_t> ParseStreamCommand(FieldReader fields) {
  uint32_t channel = 0;
  if (!fields.U32(channel)) return std::nullopt;
  return channel;
}

}  // namespace velko::pulse
