// When a picture goes out: at the program's moments (where it waits), no
// closer than the spacing unless the wait is long; continuous work on the
// tick; nothing while the other end has not taken an earlier frame.
#include "platform/common/frame_moments.h"

#include <gtest/gtest.h>

#include <vector>

namespace velko {
namespace {

using Action = FrameDecision::Action;
constexpr FrameMoment kWork = FrameMoment::kBetweenOperations;
constexpr FrameMoment kWaits = FrameMoment::kProgramWaits;
constexpr uint64_t kTick = kFrameTickMicroseconds;
constexpr uint64_t kSpacing = kMinimumFrameSpacingMicroseconds;

struct Case {
  const char* what;
  FrameChance chance;
  FrameDecision decision;
};

TEST(FrameMoments, DecisionTable) {
  const std::optional<uint64_t> key = std::nullopt;  // a wait for input
  const uint64_t longAgo = 1000000;
  const Case cases[] = {
      // Continuous work: on the tick.
      {"work, changed, tick not yet", {kWork, 0, true, false, kTick - 1, longAgo}, {}},
      {"work, changed, tick due", {kWork, 0, true, false, kTick, longAgo}, {Action::kSend, {}}},
      {"work, unchanged, tick due", {kWork, 0, false, false, kTick + 5000, longAgo}, {}},
      {"work, backlogged, tick due",
       {kWork, 0, true, true, kTick, longAgo},
       {Action::kPushBacklog, {}}},
      {"work, backlogged, tick not yet", {kWork, 0, true, true, 100, longAgo}, {}},
      // A short sleep (1 ms, as between a flight's writes): the spacing.
      {"sleep, changed, spaced", {kWaits, 1000, true, false, kSpacing, 9000}, {Action::kSend, {}}},
      {"sleep, changed, too soon", {kWaits, 1000, true, false, 3000, 11000}, {Action::kNone, 5000}},
      {"sleep, unchanged, too soon", {kWaits, 1000, false, false, 3000, 11000}, {}},
      {"sleep, unchanged, spaced", {kWaits, 1000, false, false, kSpacing, 16000}, {}},
      {"sleep, backlogged, spaced",
       {kWaits, 1000, true, true, kSpacing, 16000},
       {Action::kPushBacklog, {}}},
      {"sleep, backlogged, too soon",
       {kWaits, 1000, true, true, 7000, 15000},
       {Action::kNone, 1000}},
      // One frame late does not hold back the next: the one before it is
      // two spacings back, or soon will be.
      {"sleep, the last frame late", {kWaits, 1000, true, false, 3000, 16000}, {Action::kSend, {}}},
      {"sleep, the one before nearly",
       {kWaits, 1000, true, false, 3000, 15000},
       {Action::kNone, 1000}},
      // The bounce: a step every 8.29 ms, each shown as it is made; a step
      // after one shown late, or after the tick's frame, too.
      {"bounce step", {kWaits, 8290, true, false, 8290, 16580}, {Action::kSend, {}}},
      {"bounce step after a late one",
       {kWaits, 8290, true, false, 4000, 16580},
       {Action::kSend, {}}},
      {"bounce step after the tick",
       {kWaits, 8290, true, false, 100, longAgo},
       {Action::kSend, {}}},
      {"bounce step woken early", {kWaits, 8290, true, false, 7950, 15900}, {Action::kNone, 50}},
      // A wait of a tick or more, or for a key: at once.
      {"long sleep, just after a frame", {kWaits, kTick, true, false, 0, 0}, {Action::kSend, {}}},
      {"key wait, just after a frame", {kWaits, key, true, false, 10, 20}, {Action::kSend, {}}},
      {"key wait, unchanged", {kWaits, key, false, false, 10, 20}, {}},
      {"key wait, backlogged", {kWaits, key, true, true, 10, 20}, {Action::kPushBacklog, {}}},
      // A key poll or a clock read: how long the program waits is not known.
      {"poll, changed, too soon", {kWaits, 0, true, false, 2000, 10000}, {Action::kNone, 6000}},
      {"poll, changed, spaced", {kWaits, 0, true, false, kSpacing, 16000}, {Action::kSend, {}}},
  };
  for (const Case& c : cases) {
    const FrameDecision decision = DecideFrame(c.chance);
    EXPECT_EQ(decision.action, c.decision.action) << c.what;
    EXPECT_EQ(decision.dueInMicroseconds, c.decision.dueInMicroseconds) << c.what;
  }
}

// A program that changes its picture with every operation, played on a
// virtual clock: the times at which frames go out.
std::vector<uint64_t> FrameTimes(uint64_t operationMicroseconds, FrameMoment moment,
                                 uint64_t until) {
  std::vector<uint64_t> sent;
  uint64_t lastFrame = 0;
  uint64_t frameBefore = 0;
  for (uint64_t now = operationMicroseconds; now <= until; now += operationMicroseconds) {
    const FrameChance chance{moment, operationMicroseconds, true,
                             false,  now - lastFrame,       now - frameBefore};
    if (DecideFrame(chance).action == Action::kSend) {
      sent.push_back(now);
      frameBefore = lastFrame;
      lastFrame = now;
    }
  }
  return sent;
}

TEST(FrameMoments, ContinuousWorkLeavesOnTheTickAndWaitsOnTheSpacing) {
  // 50 us operations that never wait: a frame each tick.
  const std::vector<uint64_t> work = FrameTimes(50, kWork, 100000);
  ASSERT_EQ(work.size(), 100000 / kTick);
  for (size_t i = 0; i < work.size(); ++i) EXPECT_EQ(work[i], (i + 1) * kTick) << i;
  // A write and a millisecond's sleep, over and over: a frame each spacing.
  const std::vector<uint64_t> sleeps = FrameTimes(1000, kWaits, 100000);
  ASSERT_EQ(sleeps.size(), 100000 / kSpacing);
  for (size_t i = 0; i < sleeps.size(); ++i) EXPECT_EQ(sleeps[i], (i + 1) * kSpacing) << i;
}

}  // namespace
}  // namespace velko
