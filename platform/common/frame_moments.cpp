#include "platform/common/frame_moments.h"

namespace velko {

FrameDecision DecideFrame(const FrameChance& chance) {
  uint64_t spacing = kFrameTickMicroseconds;
  if (chance.moment == FrameMoment::kProgramWaits) {
    const bool longWait =
        !chance.waitMicroseconds || *chance.waitMicroseconds >= kFrameTickMicroseconds;
    spacing = longWait ? 0 : kMinimumFrameSpacingMicroseconds;
  }
  if (chance.sinceLastFrameMicroseconds < spacing) {
    FrameDecision held;
    // Continuous work gets its next chance soon enough; a wait ends for
    // the frame when it is due.
    if (chance.pictureChanged && chance.moment == FrameMoment::kProgramWaits) {
      held.dueInMicroseconds = spacing - chance.sinceLastFrameMicroseconds;
    }
    return held;
  }
  if (chance.backlogged) return {FrameDecision::Action::kPushBacklog, std::nullopt};
  if (chance.pictureChanged) return {FrameDecision::Action::kSend, std::nullopt};
  return {};
}

}  // namespace velko
