/*
 * Each call first ends any hold on a break and polls the source, then consults the key queue and
 * the break flag.
 */
#include "platform/pc/keyboard.h"

namespace velko {

bool Keyboard::KeyAvailable() {
  breakHeld_ = false;
  source_.PollInput();
  source_.BetweenKeyPolls();
  return Waiting();
}

KeyStroke Keyboard::ReadKey() {
  breakHeld_ = false;
  for (;;) {
    source_.PollInput();
    // The request stays set until ClearBreakRequest, so reading again returns (0, 0) again.
    if (breakRequested_) return KeyStroke{0, 0};
    if (!keys_.empty()) {
      const KeyStroke key = keys_.front();
      keys_.pop_front();
      return key;
    }
    source_.WaitOnce(std::nullopt);
  }
}

void Keyboard::FlushKeyboard() {
  breakHeld_ = false;
  source_.PollInput();
  keys_.clear();
}

void Keyboard::WaitForInput() {
  breakHeld_ = false;
  source_.PollInput();
  if (Waiting()) return;
  source_.WaitOnce(std::nullopt);
}

}  // namespace velko
