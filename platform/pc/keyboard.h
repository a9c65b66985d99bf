// The keyboard of the emulated PC as the programs meet it through the
// keyboard BIOS, whoever types: the type-ahead buffer of keys typed and not
// yet taken, a break request (Ctrl-Break, and on a terminal or a board its
// stand-ins), which comes before any key waiting, and a break held back
// after a file has been saved. Every platform that emulates the PC keeps
// its keys here; what differs is the key source that types into it (a
// terminal's input, a caller's line, a page's key events, a test's script).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "console/machine.h"

namespace velko {

// Where the keys come from. The keyboard calls it whenever the program
// looks at the keyboard; the source types what has come into the keyboard
// it feeds (Keyboard::Type, Keyboard::RequestBreak).
class KeySource {
 public:
  // Hands over what has come by now, without waiting.
  virtual void PollInput() = 0;
  // Blocks until input comes or the clock reaches the deadline (none: no
  // limit), then hands over what came.
  virtual void WaitOnce(std::optional<uint64_t> deadline) = 0;
  // A program that polls the keyboard in a loop does its other work here
  // (a due picture, the page's event loop).
  virtual void BetweenKeyPolls() {}

 protected:
  ~KeySource() = default;
};

class Keyboard {
 public:
  explicit Keyboard(KeySource& source) : source_(source) {}

  // The source: a key typed, a break requested.
  void Type(KeyStroke key) { keys_.push_back(key); }
  void RequestBreak() { breakRequested_ = true; }
  // The keys typed and not yet taken, for a source that decodes into the
  // buffer directly and pushes back when it is full.
  std::deque<KeyStroke>& TypeAhead() { return keys_; }
  const std::deque<KeyStroke>& TypeAhead() const { return keys_; }

  // Machine: the keyboard BIOS. Each looks at the source first; a break
  // request makes a key available and ends a key wait with the key (0, 0).
  bool KeyAvailable();
  KeyStroke ReadKey();
  void FlushKeyboard();
  void WaitForInput();
  // Whether the program is to act on a break now: a request that is not
  // held back.
  bool BreakRequested() const { return breakRequested_ && !breakHeld_; }
  void ClearBreakRequest() { breakRequested_ = false; }

  // A request is there, held back or not: it ends a delay's sleep.
  bool BreakPending() const { return breakRequested_; }
  // A file has been put in place, whole: a break request that comes now
  // (or came while it was written) has nothing left to stop before the
  // program looks at the keyboard again, and acting on it would end the
  // run as though nothing had been saved. It waits until then; a program
  // that ends first (appgen after its save) ends as it says, with the file
  // there.
  void HoldBreak() { breakHeld_ = true; }
  bool BreakHeld() const { return breakHeld_; }

 private:
  bool Waiting() const { return breakRequested_ || !keys_.empty(); }

  KeySource& source_;
  std::deque<KeyStroke> keys_;
  bool breakRequested_ = false;
  bool breakHeld_ = false;
};

}  // namespace velko
