// loader: the VELKO intro, played in the user's terminal. Its command line
// has only --help and --version.
#include "loader/loader_program.h"
#include "platform/common/command_line.h"
#include "platform/terminal/run_in_terminal.h"

namespace {

constexpr velko::CommandLineOption kOptions[] = {
    velko::kHelpOption,
    velko::kVersionOption,
};

constexpr velko::ProgramDescription kProgram{
    .name = "loader",
    .about =
        "Plays the VELKO group's animated intro in this terminal (80x25 or larger),\n"
        "with its tone sweep on the default audio device, and ends after about 27\n"
        "seconds. It reads no keys; Ctrl-C stops it.\n",
    .options = kOptions,
    .footer = "\nThe manual page velko-loader(6) has the rest.\n",
};

}  // namespace

int main(int argc, char** argv) {
  const velko::CommandLine commandLine = velko::ReadCommandLine(kProgram, argc, argv);
  velko::RunInTerminal(commandLine.programName,
                       [](velko::Machine& machine) { velko::RunLoader(machine); });
}
