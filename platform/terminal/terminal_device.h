// The controlling terminal opened as /dev/tty: raw mode and its undoing,
// the window size, non-blocking reads, and output that never blocks the
// program (what the terminal cannot take yet waits, bounded by the caller).
#pragma once

#include <termios.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velko {

class TerminalDevice {
 public:
  // Opens /dev/tty; on failure returns nothing and sets error to a sentence.
  static std::unique_ptr<TerminalDevice> Open(std::string& error);
  // A terminal already open (a test's pty), owned from now on.
  static std::unique_ptr<TerminalDevice> Adopt(int fd, std::string& error);
  ~TerminalDevice();
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  int Descriptor() const { return fd_; }
  // The settings found at open, which RestoreMode puts back.
  const termios& Found() const { return found_; }

  // No echo, no line editing, no signals from keys, no flow control, no
  // CR/NL translation in either direction.
  void EnterRawMode();
  void RestoreMode();
  // Writes the bytes that put the screen back (pen, cursor), then the
  // settings as found. A terminal that has stopped reading gets what it has
  // not read yet dropped to make room for them, and its settings at once.
  void PutBack(std::string_view bytes, int timeoutMs);

  struct Size {
    int columns = 0;
    int rows = 0;
  };
  std::optional<Size> WindowSize() const;

  // Appends whatever can be read now (without waiting).
  void ReadAvailable(std::string& into);

  // Output. Queue adds bytes, TryWrite sends as much as the terminal takes
  // without blocking (one write() when it takes everything); Drain waits up
  // to timeoutMs for the rest, and gives up sooner on a terminal that has
  // taken nothing for kStalledMilliseconds: it has stopped reading (a
  // stalled connection), and Drain says so by returning false.
  static constexpr int kStalledMilliseconds = 1000;
  void Queue(std::string_view bytes) { pending_.append(bytes); }
  bool HasPendingOutput() const { return !pending_.empty(); }
  void TryWrite();
  bool Drain(int timeoutMs);
  void DiscardPendingOutput() { pending_.clear(); }
  // The queued bytes and those the terminal's own output queue holds unread
  // are dropped: what is written next is the first thing it reads.
  void DiscardUnreadOutput();

 private:
  explicit TerminalDevice(int fd, const termios& found) : fd_(fd), found_(found) {}

  int fd_;
  termios found_;
  std::string pending_;
};

}  // namespace velko
