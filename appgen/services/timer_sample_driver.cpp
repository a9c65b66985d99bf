#include "appgen/services/timer_sample_driver.h"

namespace velko {

void TimerSampleDriver::Start(Machine& machine, ExitList& list) {
  machine_ = &machine;
  machine.DisableInterrupts();
  previousHandler_ = machine.GetInterruptVector(kTimerInterrupt);
  machine.SetInterruptVector(kTimerInterrupt,
                             BindProcedure<&TimerSampleDriver::OnTimerTick>(*this));
  machine.EnableInterrupts();
  AddExitProc(list, BindProcedure<&TimerSampleDriver::Shutdown>(*this));
}

void TimerSampleDriver::OnTimerTick() {
  // The BIOS keeps the time of day and the diskette motor on this interrupt:
  // every tick goes on to it.
  if (previousHandler_) previousHandler_();
}

void TimerSampleDriver::Shutdown() {
  if (machine_ == nullptr) return;
  machine_->DisableInterrupts();
  // A divisor of 0 stands for 65536: 1193181 / 65536 = 18.2 ticks a second.
  machine_->OutPort(io_port::kTimerCommand, timer_command::kChannel0SquareWave);
  machine_->OutPort(io_port::kTimerChannel0, 0);
  machine_->OutPort(io_port::kTimerChannel0, 0);
  machine_->SetInterruptVector(kTimerInterrupt, previousHandler_);
  machine_->EnableInterrupts();
  machine_ = nullptr;
}

}  // namespace velko
