// The emulated PC with its keyboard in a person's hands, as the terminal,
// door and web platforms have it: the platform is the keyboard's key source
// (keyboard.h), reading its input (PollInput), waiting for more (WaitOnce)
// and giving its picture or its event loop a turn while the program polls
// the keyboard (BetweenKeyPolls); delays are paced on the program's clock
// against the host's, and a break request ends their sleep.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pc/emulated_pc.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/program_clock.h"

namespace velko {

class InteractivePc : public EmulatedPc, protected KeySource {
 public:
  // Machine: keys.
  bool KeyAvailable() override { return keyboard_.KeyAvailable(); }
  KeyStroke ReadKey() override { return keyboard_.ReadKey(); }
  void FlushKeyboard() override { keyboard_.FlushKeyboard(); }
  void ClearBreakRequest() override { keyboard_.ClearBreakRequest(); }
  void WaitForInput() override { keyboard_.WaitForInput(); }

 protected:
  // The host's monotonic clock, in microseconds.
  virtual uint64_t HostTime() const = 0;

  // A delay's sleep: waits, WaitOnce after WaitOnce, until the host's clock
  // (now at the call) reaches the program's, or a break request ends the
  // wait (and the program's clock stands at the host's); returns the host's
  // time at the end.
  uint64_t SleepUntilProgramTime(uint64_t now);

  ProgramClock clock_;
  Keyboard keyboard_{*this};
};

}  // namespace velko
