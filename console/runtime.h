// The end of a program, as the run-time library provides it: the ExitHook
// chain that EndProgram runs, the exit code, and the report of a run-time
// failure.
#pragma once

#include <cstdint>

#include "console/machine.h"
#include "console/procedure.h"

namespace velko {

class Runtime {
 public:
  // Run-time start: remembers the interrupt vectors that the end restores.
  explicit Runtime(Machine& machine);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The single replaceable end procedure. Whoever installs one first keeps
  // the previous content, and may put it back when it runs.
  Procedure ExitHook() const { return exitHook_; }
  void SetExitHook(Procedure hook) { exitHook_ = hook; }

  // Ends the program: takes the procedure in ExitHook, empties ExitHook and
  // calls it, until ExitHook stays empty; then restores the saved interrupt
  // vectors and terminates with the exit code. A procedure may call
  // EndProgram anew, which replaces the exit code and drops a pending error
  // report.
  [[noreturn]] void EndProgram(uint8_t exitCode);

  // A run-time failure: ends the program like EndProgram with the error
  // number, and "Runtime error N" is printed at the very end unless an exit
  // procedure ends the program anew.
  [[noreturn]] void RunError(uint8_t errorNumber);

  Machine& machine() { return machine_; }

 private:
  [[noreturn]] void Finish(uint8_t exitCode);

  // The vectors whose handlers belong to the program while it runs and to
  // DOS afterwards: the processor's divide error (a run-time error of its
  // own), the BIOS's Ctrl-Break and DOS's Ctrl-C (break detection), and DOS's
  // critical error (a failing disk as an I/O error, not a prompt). A vector
  // left pointing into a program that has ended would crash the next one to
  // divide by zero or press Ctrl-C, so the end puts back what start found.
  static constexpr uint8_t kSavedVectors[] = {kDivideErrorInterrupt, kCtrlBreakInterrupt,
                                              kCtrlCInterrupt, kCriticalErrorInterrupt};

  Machine& machine_;
  Procedure exitHook_;
  uint8_t exitCode_ = 0;
  bool reportPending_ = false;
  char report_[24] = {};
  InterruptHandler savedVectors_[sizeof(kSavedVectors)] = {};
};

}  // namespace velko
