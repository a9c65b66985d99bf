/*
 * Starts the machine before the program uses it; Terminate exits the process, so control never
 * comes back.
 */
#include "platform/web/run_in_browser.h"

#include <utility>

#include "platform/web/web_machine.h"

namespace velko {

void RunInBrowser(const std::function<void(Machine&)>& program, ScreenReading reading) {
  WebMachine machine(std::move(reading));
  machine.Start();
  program(machine);
  machine.Terminate(0, nullptr);
}

}  // namespace velko
