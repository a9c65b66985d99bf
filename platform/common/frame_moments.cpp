#include "platform/common/frame_moments.h"

namespace velko {

FrameDecision DecideFrame(const FrameChance& chance) {
  uint64_t spacing = kFrameTickMicroseconds;
  uint64_t pairSpacing = ~uint64_t{0};  // continuous work: the tick alone
  if (chance.moment == FrameMoment::kProgramWaits) {
    const bool longWait =
        !chance.waitMicroseconds || *chance.waitMicroseconds >= kFrameTickMicroseconds;
    spacing = longWait ? 0 : kMinimumFrameSpacingMicroseconds;
    pairSpacing = 2 * spacing;
  }
  const uint64_t last = chance.sinceLastFrameMicroseconds;
  const uint64_t before = chance.sinceFrameBeforeMicroseconds;
  if (last < spacing && before < pairSpacing) {
    FrameDecision held;
    // Continuous work gets its next chance soon enough; a wait ends for
    // the frame when it is due.
    if (chance.pictureChanged && chance.moment == FrameMoment::kProgramWaits) {
      const uint64_t dueLast = spacing - last;
      const uint64_t dueBefore = pairSpacing - before;
      held.dueInMicroseconds = dueLast < dueBefore ? dueLast : dueBefore;
    }
    return held;
  }
  if (chance.backlogged) return {FrameDecision::Action::kPushBacklog, std::nullopt};
  if (chance.pictureChanged) return {FrameDecision::Action::kSend, std::nullopt};
  return {};
}

}  // namespace velko
