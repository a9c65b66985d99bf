// What the caller types, taken no faster than the program uses it, so that
// no caller can make the door hold more than a fixed amount of input.
//
// The bytes read wait in a fixed type-ahead buffer (kTypeAheadBytes) and are
// decoded (telnet, then keys) only while the program's key queue has room
// for them (kKeyRoom keys); while the buffer holds bytes or the queue is
// full, nothing more is read, and the kernel's socket buffer pushes back on
// the sender. A read that fills the whole buffer means the caller is further
// ahead of the program than any typing or paste into a form comes: a flood.
// The buffer's bytes still become keys, but what arrives after them is read
// and dropped, as a PC's full keyboard buffer drops keys, until nothing has
// come for kFloodQuietMicroseconds; the break (Ctrl-C, telnet's Interrupt
// Process) is still seen in what is dropped. A key typed after the flood is
// then read as any other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/machine.h"
#include "platform/door/door_connection.h"
#include "platform/door/telnet_filter.h"
#include "platform/terminal/key_decoder.h"

namespace velko {

class CallerInput {
 public:
  static constexpr size_t kTypeAheadBytes = 4096;
  static constexpr size_t kKeyRoom = 16;  // the PC's keyboard buffer holds 15
  // Bytes dropped in one turn of a flood before the program runs again.
  static constexpr size_t kMostDroppedPerTurn = 1 << 20;
  // How long the line must be quiet for a flood to be over.
  static constexpr uint64_t kFloodQuietMicroseconds = 200000;

  explicit CallerInput(bool telnet);

  // The telnet offers to send when the session starts ("" without telnet).
  std::string Greeting();

  // A caller whose terminal sends UTF-8: typed characters are read as UTF-8
  // (and become CP437 keys, as a UTF-8 terminal's do).
  void UseUtf8();
  // Bytes read before the program started (at most kTypeAheadBytes), to be
  // taken as though read now.
  void Preload(std::string_view bytes);

  // Whether the connection should be read now, with this many keys waiting.
  bool WantsBytes(size_t keysWaiting) const;
  // One read (in a flood, reads that drop what they read, up to
  // kMostDroppedPerTurn); then decodes what the key queue can take. Telnet
  // answers go to replies.
  void Read(DoorConnection& connection, uint64_t now, std::deque<KeyStroke>& keys,
            std::string& replies);
  // Decodes waiting bytes while the key queue has room; a lone ESC old
  // enough becomes Escape.
  void Decode(uint64_t now, std::deque<KeyStroke>& keys, std::string& replies);
  // When Decode next has something to do for a lone ESC, if anything.
  std::optional<uint64_t> Deadline() const { return decoder_.Deadline(); }
  // Whether bytes wait in the type-ahead.
  bool HasWaitingBytes() const { return start_ < end_; }

  // A break was asked for (Ctrl-C, Interrupt Process, Break); cleared here.
  bool TakeBreak();
  // When the caller last typed anything (telnet's negotiation is not
  // typing), for the idle limit; 0: never.
  uint64_t LastActivity() const { return lastActivity_; }
  bool Flooding() const { return flooding_; }
  // Bytes dropped in floods since the start.
  uint64_t DroppedBytes() const { return droppedBytes_; }

 private:
  void Drop(DoorConnection& connection, uint64_t now, std::string& replies);
  void TakeDecoded(std::deque<KeyStroke>& keys);

  bool telnet_;
  TelnetFilter filter_;
  KeyDecoder decoder_;
  std::array<char, kTypeAheadBytes> buffer_{};
  size_t start_ = 0;
  size_t end_ = 0;
  bool flooding_ = false;
  uint64_t lastDroppedAt_ = 0;
  bool breakAsked_ = false;
  uint64_t lastActivity_ = 0;
  uint64_t droppedBytes_ = 0;
  std::string data_;
  std::vector<DecodedKey> decoded_;
};

}  // namespace velko
