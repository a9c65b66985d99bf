// The timer-interrupt sample driver: a sample player that would be driven from
// the system timer interrupt. Its start-up hooks that interrupt and registers
// the shutdown with the exit-procedure list; playback is never started, so a
// tick does nothing but pass on to the handler that was there before.
#pragma once

#include <cstdint>

#include "appgen/services/exit_list.h"
#include "console/machine.h"

namespace velko {

class TimerSampleDriver {
 public:
  TimerSampleDriver() = default;
  TimerSampleDriver(const TimerSampleDriver&) = delete;
  TimerSampleDriver& operator=(const TimerSampleDriver&) = delete;

  // Hooks the timer interrupt and registers Shutdown with list.
  void Start(Machine& machine, ExitList& list);

 private:
  void OnTimerTick();
  // Sets timer channel 0 back to the standard 18.2 Hz and puts the previous
  // handler back into the vector.
  void Shutdown();

  Machine* machine_ = nullptr;
  InterruptHandler previousHandler_;
};

// The module's start-up step.
inline void StartSampleDriver(TimerSampleDriver& driver, Machine& machine, ExitList& list) {
  driver.Start(machine, list);
}

}  // namespace velko
