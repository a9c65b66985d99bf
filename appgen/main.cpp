// appgen: the application generator on a terminal, or as a bulletin board's
// door for a caller at the far end of a connection. Its command line has
// --help, --version and the door's options; it reads no environment beyond
// what the terminal platform needs (TERM, COLORTERM, the locale) and no
// configuration.
#include <memory>
#include <string>

#include "appgen/dialogue/application_generator.h"
#include "platform/common/command_line.h"
#include "platform/door/door_options.h"
#include "platform/door/run_as_door.h"
#include "platform/terminal/run_in_terminal.h"

namespace {

constexpr velko::CommandLineOption kOptions[] = {
    velko::kDoorOption, velko::kDropFileOption, velko::kSaveDirectoryOption, velko::kTelnetOption,
    velko::kBaudOption, velko::kTimeLeftOption, velko::kIdleTimeoutOption,   velko::kCharsetOption,
    velko::kHelpOption, velko::kVersionOption,
};

constexpr velko::ProgramDescription kProgram{
    .name = "appgen",
    .about =
        "Takes an application to join the VELKO group, in this terminal (80x25 or\n"
        "larger): a title screen, forms for personal details and affiliations, and a\n"
        "menu of roles. \"Quit And Save\" writes every answer to HANDLE.VLK in the\n"
        "current directory, named by the first eight characters of the handle.\n"
        "As a bulletin board's door (--door or --dropfile) it serves the caller on\n"
        "the board's connection and saves into the directory --save-dir names.\n",
    .options = kOptions,
    .footer =
        "\nThe keys, the application file, the door and the exit codes: the manual\n"
        "page velko-appgen(6).\n",
};

}  // namespace

int main(int argc, char** argv) {
  const velko::CommandLine commandLine = velko::ReadCommandLine(kProgram, argc, argv);
  const auto program = [](velko::Machine& machine) {
    auto generator = std::make_unique<velko::ApplicationGenerator>(machine);
    generator->Run();
  };
  velko::DoorOptions door;
  std::string error;
  if (!velko::DoorOptionsFrom(commandLine, true, door, error)) {
    velko::ExitWithUsageError(kProgram, commandLine.programName, error);
  }
  if (door.Wanted()) velko::RunAsDoor(commandLine.programName, door, program);
  velko::RunInTerminal(commandLine.programName, program);
}
