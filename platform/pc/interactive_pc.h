// The emulated PC with its keyboard in a person's hands, as the terminal,
// door and web platforms have it: the keys the platform's input has brought
// and the program has not taken yet, a break request, which comes before any
// key, and a break held back after a file has been saved (see
// LivePc::CloseFile). A platform derived from it reads its input
// (PollInput), waits for more (WaitOnce) and gives its picture or its event
// loop a turn while the program polls the keyboard (BetweenKeyPolls).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/pc/emulated_pc.h"
#include "platform/pc/program_clock.h"

namespace velko {

class InteractivePc : public EmulatedPc {
 public:
  // Machine: keys.
  bool KeyAvailable() override;
  KeyStroke ReadKey() override;
  void FlushKeyboard() override;
  void ClearBreakRequest() override { breakRequested_ = false; }
  void WaitForInput() override;

 protected:
  // Takes what the input has brought without waiting: keys into keys_, a
  // break into breakRequested_.
  virtual void PollInput() = 0;
  // Blocks until input or the deadline (none: no limit), then handles what
  // came.
  virtual void WaitOnce(std::optional<uint64_t> deadline) = 0;
  // A program that polls the keyboard in a loop does its other work here.
  virtual void BetweenKeyPolls() = 0;
  // The host's monotonic clock, in microseconds.
  virtual uint64_t HostTime() const = 0;

  // A delay's sleep: waits, WaitOnce after WaitOnce, until the host's clock
  // (now at the call) reaches the program's, or a break request ends the
  // wait (and the program's clock stands at the host's); returns the host's
  // time at the end.
  uint64_t SleepUntilProgramTime(uint64_t now);

  ProgramClock clock_;

  std::deque<KeyStroke> keys_;
  bool breakRequested_ = false;
  // A file has been put in place since the last key read: a break request
  // waits for the next one.
  bool breakHeld_ = false;
};

}  // namespace velko
