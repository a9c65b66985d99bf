// appgen: the application generator on a terminal. Its command line has only
// --help and --version; it reads no environment beyond what the terminal
// platform needs (TERM, COLORTERM, the locale) and no configuration.
#include <memory>

#include "appgen/dialogue/application_generator.h"
#include "platform/common/command_line.h"
#include "platform/terminal/run_in_terminal.h"

namespace {

constexpr velko::CommandLineOption kOptions[] = {
    velko::kHelpOption,
    velko::kVersionOption,
};

constexpr velko::ProgramDescription kProgram{
    .name = "appgen",
    .about =
        "Takes an application to join the VELKO group, in this terminal (80x25 or\n"
        "larger): a title screen, forms for personal details and affiliations, and a\n"
        "menu of roles. \"Quit And Save\" writes every answer to HANDLE.VLK in the\n"
        "current directory, named by the first eight characters of the handle.\n",
    .options = kOptions,
    .footer =
        "\nThe keys, the application file and the exit codes: the manual page\n"
        "velko-appgen(6).\n",
};

}  // namespace

int main(int argc, char** argv) {
  const velko::CommandLine commandLine = velko::ReadCommandLine(kProgram, argc, argv);
  velko::RunInTerminal(commandLine.programName, [](velko::Machine& machine) {
    auto program = std::make_unique<velko::ApplicationGenerator>(machine);
    program->Run();
  });
}
