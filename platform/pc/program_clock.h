// The program's clock on a platform that runs in real time: where the
// program's delays have brought it. Delays add up here, so that waking late
// from one shortens the next and the whole stays true to their sum. It may
// run a little ahead of the host's clock (delays too short to sleep yet) or
// behind it (work between the delays); a program that fell far behind (it
// waited for a key, or the host was busy) starts afresh from the host's time.
// Times are the host's monotonic clock in microseconds.
#pragma once

#include <cstdint>

namespace velko {

class ProgramClock {
 public:
  // A delay sleeps only once the program is this far ahead of the clock.
  static constexpr uint64_t kSleepThresholdMicroseconds = 1000;
  // A program this far behind its delays (after a key wait) starts afresh.
  static constexpr uint64_t kFallenBehindMicroseconds = 50000;

  // The program's time when the host's is now.
  uint64_t At(uint64_t now) {
    if (!started_ || time_ + kFallenBehindMicroseconds < now) {
      time_ = now;
      started_ = true;
    }
    return time_;
  }
  // A delay, from the program's time on.
  void Add(uint32_t microseconds) { time_ += microseconds; }
  uint64_t Time() const { return time_; }
  // Whether the program is far enough ahead of now to sleep until Time().
  bool WorthASleep(uint64_t now) const { return time_ >= now + kSleepThresholdMicroseconds; }
  // A wait cut short (a break request): the program's time is now.
  void CutShort(uint64_t now) { time_ = now; }

 private:
  bool started_ = false;
  uint64_t time_ = 0;
};

}  // namespace velko
