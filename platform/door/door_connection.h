// A caller's connection to the door: bytes in from one descriptor and out to
// another (the same one for a socket), both non-blocking. The caller can go
// at any moment: end of file, a reset, a closed pipe or socket is noted as
// the hang-up, never a signal, a crash or a wait.
//
// Output may be paced to the caller's line rate (8 data bits, a start and a
// stop bit a byte): the connection then reports itself busy for as long as
// the line needs to carry what was sent, so that pictures the program draws
// meanwhile merge into one instead of piling up in buffers on the way, and a
// key's echo never waits behind seconds of stale pictures.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velko {

class DoorConnection {
 public:
  // bitsPerSecond 0: no pacing, as fast as the connection takes the bytes.
  // An input that is a terminal (the pty of an ssh login, the console of a
  // local session) is put in raw mode, so that keys come as they are typed
  // and nothing is echoed but what the door sends.
  DoorConnection(int input, int output, uint32_t bitsPerSecond);
  ~DoorConnection() { Restore(); }
  // The descriptors' flags and the terminal's modes as found; they stay
  // open. Again at the destructor, which an exit does not run.
  void Restore();
  DoorConnection(const DoorConnection&) = delete;
  DoorConnection& operator=(const DoorConnection&) = delete;

  int InputDescriptor() const { return input_; }
  int OutputDescriptor() const { return output_; }
  bool HungUp() const { return hungUp_; }

  // One read of up to size bytes, without waiting: how many came (0: none
  // waiting, or the caller gone).
  size_t ReadSome(char* into, size_t size);
  // The caller is gone as poll saw it (the peer shut its end), though bytes
  // it sent may still wait unread.
  void NoteCallerGone() { NoteHangUp(); }

  // Output: Queue adds bytes, TryWrite sends what the connection and the
  // line's pace take at nowMicroseconds; Busy says whether earlier bytes
  // still occupy the line. Drain waits up to timeoutMs for the rest,
  // whatever the pace. After the hang-up everything is dropped.
  void Queue(std::string_view bytes);
  void TryWrite(uint64_t nowMicroseconds);
  bool Busy(uint64_t nowMicroseconds) const;
  bool HasPendingOutput() const { return !pending_.empty(); }
  size_t PendingOutputBytes() const { return pending_.size(); }
  // When the pace lets the next bytes go, while it holds them back.
  std::optional<uint64_t> LineFreeAt(uint64_t nowMicroseconds) const;
  void Drain(int timeoutMs);
  void DiscardPendingOutput() { pending_.clear(); }

 private:
  // Writes up to limit bytes now, as many as the connection takes; returns
  // how many it took.
  size_t WriteSome(size_t limit);
  void NoteHangUp();

  int input_;
  int output_;
  int inputFlags_ = -1;
  std::optional<termios> terminalModes_;
  int outputFlags_ = -1;
  uint32_t bitsPerSecond_;
  bool hungUp_ = false;
  std::string pending_;
  uint64_t lineFreeAt_ = 0;  // CLOCK_MONOTONIC microseconds
};

}  // namespace velko
