#include "platform/pc/interactive_pc.h"

namespace velko {

bool InteractivePc::KeyAvailable() {
  breakHeld_ = false;
  PollInput();
  BetweenKeyPolls();
  return breakRequested_ || !keys_.empty();
}

KeyStroke InteractivePc::ReadKey() {
  breakHeld_ = false;
  for (;;) {
    PollInput();
    if (breakRequested_) return KeyStroke{0, 0};
    if (!keys_.empty()) {
      const KeyStroke key = keys_.front();
      keys_.pop_front();
      return key;
    }
    WaitOnce(std::nullopt);
  }
}

void InteractivePc::FlushKeyboard() {
  breakHeld_ = false;
  PollInput();
  keys_.clear();
}

void InteractivePc::WaitForInput() {
  breakHeld_ = false;
  PollInput();
  if (breakRequested_ || !keys_.empty()) return;
  WaitOnce(std::nullopt);
}

uint64_t InteractivePc::SleepUntilProgramTime(uint64_t now) {
  while (now < clock_.Time()) {
    if (breakRequested_) {
      clock_.CutShort(now);  // the request ends the wait; the program acts on it
      break;
    }
    WaitOnce(clock_.Time());
    now = HostTime();
  }
  return now;
}

}  // namespace velko
