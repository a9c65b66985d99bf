// loader: the VELKO intro, played in the user's terminal, or as a bulletin
// board's logon screen (--door, --dropfile) on a caller's terminal.
#include <cstdio>
#include <string>

#include "loader/loader_program.h"
#include "platform/door/run_as_door.h"
#include "platform/terminal/run_in_terminal.h"

int main(int argc, char** argv) {
  const auto program = [](velko::Machine& machine) { velko::RunLoader(machine); };
  velko::DoorOptions door;
  std::string error;
  if (!velko::ReadDoorArguments(argc, argv, door, error) ||
      !velko::CheckDoorOptions(door, false, error)) {
    std::fprintf(stderr, "loader: %s\n", error.c_str());
    return 2;
  }
  if (door.Wanted()) velko::RunAsDoor("loader", door, program);
  velko::RunInTerminal(program);
}
