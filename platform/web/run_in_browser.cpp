#include "platform/web/run_in_browser.h"

#include "platform/web/web_machine.h"

namespace velko {

void RunInBrowser(const std::function<void(Machine&)>& program) {
  WebMachine machine;
  machine.Start();
  program(machine);
  machine.Terminate(0, nullptr);
}

}  // namespace velko
