// loader: the VELKO intro, played in the user's terminal, or as a bulletin
// board's logon screen on a caller's terminal. Its command line has --help,
// --version and the door's options.
#include <string>

#include "loader/loader_program.h"
#include "platform/common/command_line.h"
#include "platform/door/door_options.h"
#include "platform/door/run_as_door.h"
#include "platform/terminal/run_in_terminal.h"

namespace {

constexpr velko::CommandLineOption kOptions[] = {
    velko::kDoorOption,    velko::kDropFileOption, velko::kTelnetOption,
    velko::kBaudOption,    velko::kTimeLeftOption, velko::kIdleTimeoutOption,
    velko::kCharsetOption, velko::kHelpOption,     velko::kVersionOption,
};

constexpr velko::ProgramDescription kProgram{
    .name = "loader",
    .about =
        "Plays the VELKO group's animated intro in this terminal (80x25 or larger),\n"
        "with its tone sweep on the default audio device, and ends after about 27.5\n"
        "seconds. It reads no keys; Ctrl-C stops it. As a bulletin board's door\n"
        "(--door or --dropfile) it plays on the caller's terminal, silently: a\n"
        "logon screen.\n",
    .options = kOptions,
    .footer = "\nThe manual page velko-loader(6) has the rest.\n",
};

}  // namespace

int main(int argc, char** argv) {
  const velko::CommandLine commandLine = velko::ReadCommandLine(kProgram, argc, argv);
  const auto program = [](velko::Machine& machine) { velko::RunLoader(machine); };
  velko::DoorOptions door;
  std::string error;
  if (!velko::DoorOptionsFrom(commandLine, false, door, error)) {
    velko::ExitWithUsageError(kProgram, commandLine.programName, error);
  }
  if (door.Wanted()) velko::RunAsDoor(commandLine.programName, door, program);
  // The sweep's first tone must sound on time.
  velko::RunInTerminal(commandLine.programName, program,
                       velko::SoundDeviceOpening::kAfterFirstFrame);
}
