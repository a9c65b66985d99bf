// appgen: the application generator on a terminal, or as a bulletin board's
// door (--door, --dropfile) for a caller at the far end of a connection.
#include <cstdio>
#include <memory>
#include <string>

#include "appgen/dialogue/application_generator.h"
#include "platform/door/run_as_door.h"
#include "platform/terminal/run_in_terminal.h"

int main(int argc, char** argv) {
  const auto program = [](velko::Machine& machine) {
    auto generator = std::make_unique<velko::ApplicationGenerator>(machine);
    generator->Run();
  };
  velko::DoorOptions door;
  std::string error;
  if (!velko::ReadDoorArguments(argc, argv, door, error) ||
      !velko::CheckDoorOptions(door, true, error)) {
    std::fprintf(stderr, "appgen: %s\n", error.c_str());
    return 2;
  }
  if (door.Wanted()) velko::RunAsDoor("appgen", door, program);
  velko::RunInTerminal(program);
}
