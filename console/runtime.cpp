#include "console/runtime.h"

#include "console/decimal.h"

namespace velko {

Runtime::Runtime(Machine& machine) : machine_(machine) {
  for (uint8_t i = 0; i < sizeof(kSavedVectors); ++i) {
    savedVectors_[i] = machine_.GetInterruptVector(kSavedVectors[i]);
  }
}

void Runtime::EndProgram(uint8_t exitCode) {
  reportPending_ = false;
  Finish(exitCode);
}

void Runtime::RunError(uint8_t errorNumber) {
  // "Runtime error " followed by the number in decimal.
  const char prefix[] = "Runtime error ";
  uint8_t length = 0;
  for (char c : prefix) {
    if (c != '\0') report_[length++] = c;
  }
  length = static_cast<uint8_t>(length + WriteDecimal(errorNumber, report_ + length));
  report_[length] = '\0';
  reportPending_ = true;
  Finish(errorNumber);
}

void Runtime::Finish(uint8_t exitCode) {
  exitCode_ = exitCode;
  // An exit procedure that calls EndProgram anew continues this loop in the
  // nested call; this frame is then never resumed.
  while (exitHook_) {
    const Procedure hook = exitHook_;
    exitHook_ = Procedure{};
    hook();
  }
  for (uint8_t i = 0; i < sizeof(kSavedVectors); ++i) {
    machine_.SetInterruptVector(kSavedVectors[i], savedVectors_[i]);
  }
  machine_.Terminate(exitCode_, reportPending_ ? report_ : nullptr);
  // Terminate never returns, but a call through the vtable does not tell
  // every compiler so.
  __builtin_unreachable();
}

}  // namespace velko
