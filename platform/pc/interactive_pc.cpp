#include "platform/pc/interactive_pc.h"

namespace velko {

uint64_t InteractivePc::SleepUntilProgramTime(uint64_t now) {
  while (now < clock_.Time()) {
    if (keyboard_.BreakPending()) {
      clock_.CutShort(now);  // the request ends the wait; the program acts on it
      break;
    }
    WaitOnce(clock_.Time());
    now = HostTime();
  }
  return now;
}

}  // namespace velko
