// appgen: the application generator on a terminal. Reads no arguments, no
// environment and no configuration.
#include <memory>

#include "appgen/dialogue/application_generator.h"
#include "platform/terminal/run_in_terminal.h"

int main() {
  velko::RunInTerminal([](velko::Machine& machine) {
    auto program = std::make_unique<velko::ApplicationGenerator>(machine);
    program->Run();
  });
}
