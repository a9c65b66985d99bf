// The application generator as one program: its services, started in a fixed
// order, the title, the dialogue over the forms and the menu, and its two
// ends. All program-wide state lives here, so one process can run many.
#pragma once

#include <cstdint>

#include "appgen/dialogue/answers.h"
#include "appgen/services/ansi_device.h"
#include "appgen/services/exit_list.h"
#include "appgen/services/timer_sample_driver.h"
#include "appgen/toolkit/animated_prompt.h"
#include "appgen/toolkit/palette_and_cursor.h"
#include "console/console.h"
#include "console/machine.h"
#include "console/runtime.h"

namespace velko {

class ApplicationGenerator {
 public:
  // Run-time start and console services: the console's input and output
  // streams are open once the object exists.
  explicit ApplicationGenerator(Machine& machine);
  ApplicationGenerator(const ApplicationGenerator&) = delete;
  ApplicationGenerator& operator=(const ApplicationGenerator&) = delete;

  // The rest of the start-up, then the main body. Ends only through the
  // program end (normal end or abort path).
  [[noreturn]] void Run();

  // For tests.
  const Answers& answers() const { return answers_; }
  ExitList& exitList() { return exitList_; }
  Runtime& runtime() { return runtime_; }
  Console& console() { return console_; }

 private:
  void StartServices();
  [[noreturn]] void RunDialogue();
  FieldExit EditField(FieldPosition at);
  [[noreturn]] void NormalEnd();
  // The dialogue's exit hook: whatever ends the program while it is
  // installed ends here, with "Program Aborted..." and exit code 0.
  void AbortHandler();

  Machine& machine_;
  Runtime runtime_;
  Console console_;
  AnsiDevice ansiDevice_;
  PromptFrames promptFrames_;
  // Declared before the exit list, which may still run its shutdown when a
  // test stops the program early.
  TimerSampleDriver sampleDriver_;
  ExitList exitList_;
  Answers answers_;
  SavedPalette savedPalette_{};
  uint16_t savedCursorShape_ = 0;
  Procedure savedExitHook_;
};

}  // namespace velko
