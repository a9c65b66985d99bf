#include "loader/loader_program.h"

#include "console/console.h"
#include "console/runtime.h"
#include "loader/console_intro_operations.h"
#include "loader/intro_script.h"

namespace velko {

void RunLoader(Machine& machine) {
  Runtime runtime(machine);
  Console console(machine, runtime);
  ConsoleIntroOperations operations(console);
  IntroScript script(operations);
  script.Play();
  // The closing lines stay: nothing is cleared and no colour is reset.
  runtime.EndProgram(0);
}

}  // namespace velko
