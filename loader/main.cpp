// loader: the VELKO intro, played in the user's terminal.
#include "loader/loader_program.h"
#include "platform/terminal/run_in_terminal.h"

int main() {
  // The sweep's first tone must sound on time.
  velko::RunInTerminal([](velko::Machine& machine) { velko::RunLoader(machine); },
                       velko::SoundDeviceOpening::kAfterFirstFrame);
}
