// The command line of the kit's programs, read with the C library's
// getopt_long. Each program lists its options in a table, one row per
// option; --help and --version behave as users of terminal programs expect:
// the text on standard output and exit code 0, before anything touches the
// terminal; each stands alone, so anything else beside it is a mistake. A
// mistake gives "NAME: unknown option '--frob'" and the usage line on
// standard error and exit code 2.
//
//   constexpr CommandLineOption kOptions[] = {
//       {"save-dir", 0, "DIR", "save the application in DIR"},
//       kHelpOption,
//       kVersionOption,
//   };
//   const CommandLine line = ReadCommandLine(kProgram, argc, argv);
//   if (line.Has("save-dir")) UseDirectory(line.Argument("save-dir"));
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velko {

// One row of a program's option table.
struct CommandLineOption {
  enum class Action { kRecord, kHelp, kVersion };
  const char* name;      // the long name without the dashes: "save-dir"
  char shortName;        // the one-letter form, 0 for none
  const char* argument;  // the argument's name for the help ("DIR"); nullptr: takes none
  const char* help;      // one line for --help
  Action action = Action::kRecord;
};

inline constexpr CommandLineOption kHelpOption{"help", 'h', nullptr, "show this help and exit",
                                               CommandLineOption::Action::kHelp};
inline constexpr CommandLineOption kVersionOption{
    "version", 'V', nullptr, "show the version and exit", CommandLineOption::Action::kVersion};

struct ProgramDescription {
  const char* name;   // the program's name when argv[0] gives none
  const char* about;  // the text of --help under the usage line, lines ended by '\n'
  std::span<const CommandLineOption> options;
  const char* operands = "";  // after the options in the usage line, e.g. "SOURCE OUTPUT"
  size_t maxOperands = 0;     // more arguments than this are a mistake
  const char* footer = "";    // the text of --help after the options
};

struct CommandLine {
  // kExit: print standardOutput and standardError, then exit with exitCode
  // (--help, --version, a mistake). kRun: the program runs.
  enum class Outcome { kRun, kExit };
  struct Given {
    std::string name;
    std::string argument;
  };

  Outcome outcome = Outcome::kRun;
  int exitCode = 0;
  std::string standardOutput;
  std::string standardError;
  std::string programName;   // as invoked (argv[0] without its directory)
  std::vector<Given> given;  // the recorded options, in the order given
  std::vector<std::string> operands;

  bool Has(std::string_view option) const;
  // The argument of the option's last occurrence; "" when it was not given.
  std::string Argument(std::string_view option) const;
};

// The exit code of a mistake on the command line.
inline constexpr int kUsageExitCode = 2;

// Reads argv with getopt_long (argv itself is left as it was). Not
// reentrant: getopt_long keeps its state in the C library.
CommandLine ParseCommandLine(const ProgramDescription& program, int argc, const char* const* argv);

// ParseCommandLine, and for Outcome::kExit prints and exits.
CommandLine ReadCommandLine(const ProgramDescription& program, int argc, char** argv);

// "NAME: " + message + "\n" + the usage line on standard error, then exit code
// 2: for a mistake that only the program itself can see (a bad number).
[[noreturn]] void ExitWithUsageError(const ProgramDescription& program,
                                     const std::string& programName, const std::string& message);

}  // namespace velko
