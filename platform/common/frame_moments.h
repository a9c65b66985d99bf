// When the picture goes to the other end (a terminal, a caller's line).
//
// A program's picture is whole between its operations. Where it waits (a
// delay's sleep, a key wait, a key poll, a clock read) it stays whole until
// the program goes on, so a changed picture goes out right there: it is
// seen when the program made it, not up to a frame interval later. An
// animation that waits between its steps gets a frame per step, but frames
// are kMinimumFrameSpacingMicroseconds apart on average (a program that
// writes a little and sleeps a millisecond, over and over, would otherwise
// send a frame per millisecond): a frame goes once the last is that far
// back, or the one before it twice that, so that one frame late (a late
// wake, the tick's frame just before a step) does not hold back the steps
// after it. A wait of a frame tick or more shows the picture at once
// whatever the spacing, since nothing would follow it sooner.
// Continuous work that does not wait is shown on the tick. While the other
// end has not taken an earlier frame, none goes: what it has not taken is
// pushed on, and the next frame carries every change since.
#pragma once

#include <cstdint>
#include <optional>

namespace velko {

// Continuous work is shown at least this often.
inline constexpr uint64_t kFrameTickMicroseconds = 16000;
// Frames where the program waits are this far apart on average: under the
// intro's bounce step (8.29 ms), so each step is shown as it is made.
inline constexpr uint64_t kMinimumFrameSpacingMicroseconds = 8000;

enum class FrameMoment {
  // After one of the program's operations, going on at once (continuous
  // work).
  kBetweenOperations,
  // The program waits, or looks whether it has to (a delay's sleep, a key
  // wait or poll, a clock read).
  kProgramWaits,
};

struct FrameChance {
  FrameMoment moment = FrameMoment::kBetweenOperations;
  // For kProgramWaits: how long the wait lasts at most; nothing: until
  // input comes. 0 where it is not known (a poll, a clock read).
  std::optional<uint64_t> waitMicroseconds = 0;
  // The program changed its picture since the last frame.
  bool pictureChanged = false;
  // The other end has not taken all of an earlier frame yet.
  bool backlogged = false;
  // Since the last frame went out (or a backlog was pushed), and the one
  // before it.
  uint64_t sinceLastFrameMicroseconds = 0;
  uint64_t sinceFrameBeforeMicroseconds = 0;

  bool operator==(const FrameChance&) const = default;
};

struct FrameDecision {
  enum class Action {
    kNone,
    // The picture goes out now.
    kSend,
    // The backlog is pushed on; if the other end then has taken it all, a
    // changed picture goes out too.
    kPushBacklog,
  };
  Action action = Action::kNone;
  // A changed picture held back by the spacing: due this long from now,
  // where a wait should end for it.
  std::optional<uint64_t> dueInMicroseconds;

  bool operator==(const FrameDecision&) const = default;
};

FrameDecision DecideFrame(const FrameChance& chance);

}  // namespace velko
