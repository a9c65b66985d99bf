#include "platform/door/caller_input.h"

#include <algorithm>
#include <cstring>

#include "platform/door/ansi_bbs_keys.h"

namespace velko {
namespace {

constexpr char kCtrlC = '\x03';

}  // namespace

CallerInput::CallerInput(bool telnet)
    // Bytes from 0x80 up are CP437, as the caller's terminal types them.
    : telnet_(telnet), decoder_(SingleByteInput::Cp437(), MapAnsiBbsKeyUnit) {}

std::string CallerInput::Greeting() { return telnet_ ? filter_.Greeting() : std::string(); }

void CallerInput::UseUtf8() { decoder_ = KeyDecoder(nullptr, MapAnsiBbsKeyUnit); }

void CallerInput::Preload(std::string_view bytes) {
  const size_t count = std::min(bytes.size(), buffer_.size());
  std::memcpy(buffer_.data(), bytes.data(), count);
  start_ = 0;
  end_ = count;
}

bool CallerInput::WantsBytes(size_t keysWaiting) const {
  return flooding_ || (!HasWaitingBytes() && keysWaiting < kKeyRoom);
}

bool CallerInput::TakeBreak() {
  const bool asked = breakAsked_;
  breakAsked_ = false;
  return asked;
}

void CallerInput::Read(DoorConnection& connection, uint64_t now, std::deque<KeyStroke>& keys,
                       std::string& replies) {
  // A flood ends once the line has been quiet for a while: a moment's gap
  // in a stream that goes on is no end.
  if (flooding_ && now - lastDroppedAt_ >= kFloodQuietMicroseconds) flooding_ = false;
  if (flooding_) {
    Drop(connection, now, replies);
  } else if (!HasWaitingBytes()) {
    start_ = 0;
    end_ = connection.ReadSome(buffer_.data(), buffer_.size());
    if (end_ == buffer_.size()) {
      flooding_ = true;
      lastDroppedAt_ = now;
    }
  }
  Decode(now, keys, replies);
}

void CallerInput::Drop(DoorConnection& connection, uint64_t now, std::string& replies) {
  char scratch[kTypeAheadBytes];
  // Answers it owes (a flood of telnet requests) end the turn too: they go
  // out as fast as the caller reads them, which then paces the drop.
  for (size_t dropped = 0; dropped < kMostDroppedPerTurn && replies.size() < kTypeAheadBytes;) {
    const size_t n = connection.ReadSome(scratch, sizeof scratch);
    if (n == 0) return;  // nothing waiting now, or the caller gone
    lastDroppedAt_ = now;
    dropped += n;
    droppedBytes_ += n;
    std::string_view data(scratch, n);
    if (telnet_) {
      // Through the filter all the same: its state must follow the stream,
      // and a break in it is the caller's.
      data_.clear();
      if (filter_.Feed(data, data_, replies)) breakAsked_ = true;
      data = data_;
    }
    if (!data.empty()) lastActivity_ = now;
    if (std::memchr(data.data(), kCtrlC, data.size()) != nullptr) breakAsked_ = true;
  }
}

void CallerInput::Decode(uint64_t now, std::deque<KeyStroke>& keys, std::string& replies) {
  while (HasWaitingBytes() && keys.size() < kKeyRoom) {
    // A byte completes a key or two at most: no more bytes than the queue
    // has room for keys.
    const size_t count = std::min(end_ - start_, kKeyRoom - keys.size());
    std::string_view bytes(buffer_.data() + start_, count);
    start_ += count;
    if (telnet_) {
      data_.clear();
      if (filter_.Feed(bytes, data_, replies)) breakAsked_ = true;
      bytes = data_;
    }
    if (!bytes.empty()) lastActivity_ = now;
    decoded_.clear();
    decoder_.Feed(bytes, now, decoded_);
    TakeDecoded(keys);
  }
  decoded_.clear();
  decoder_.Expire(now, decoded_);
  TakeDecoded(keys);
}

void CallerInput::TakeDecoded(std::deque<KeyStroke>& keys) {
  for (const DecodedKey& key : decoded_) {
    if (key.report.kind != TerminalReport::Kind::kNone) continue;  // asked nothing: no key
    if (key.isBreak) {
      breakAsked_ = true;
    } else {
      keys.push_back(key.key);
    }
  }
}

}  // namespace velko
