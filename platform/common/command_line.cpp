#include "platform/common/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#ifndef VELKO_VERSION
#error "VELKO_VERSION names the kit's version"
#endif

namespace velko {
namespace {

// getopt_long reports a long option by this value plus its row, a short one
// by its letter.
constexpr int kLongOptionBase = 256;

std::string ProgramName(const ProgramDescription& program, int argc, const char* const* argv) {
  if (argc < 1 || argv[0] == nullptr || argv[0][0] == '\0') return program.name;
  const std::string_view invoked = argv[0];
  const size_t slash = invoked.find_last_of('/');
  const std::string_view base =
      slash == std::string_view::npos ? invoked : invoked.substr(slash + 1);
  return base.empty() ? std::string(program.name) : std::string(base);
}

std::string UsageLine(const ProgramDescription& program, const std::string& name) {
  std::string line = "Usage: " + name;
  for (const CommandLineOption& option : program.options) {
    line += " [";
    if (option.shortName != 0) line += std::string("-") + option.shortName + "|";
    line += std::string("--") + option.name;
    if (option.argument != nullptr) line += std::string(" ") + option.argument;
    line += "]";
  }
  if (program.operands[0] != '\0') line += std::string(" ") + program.operands;
  return line + "\n";
}

std::string HelpText(const ProgramDescription& program, const std::string& name) {
  std::vector<std::string> forms;
  size_t width = 0;
  for (const CommandLineOption& option : program.options) {
    std::string form = option.shortName != 0 ? std::string("-") + option.shortName + ", " : "    ";
    form += std::string("--") + option.name;
    if (option.argument != nullptr) form += std::string(" ") + option.argument;
    width = std::max(width, form.size());
    forms.push_back(std::move(form));
  }
  std::string text = UsageLine(program, name) + program.about + "\nOptions:\n";
  for (size_t i = 0; i < forms.size(); ++i) {
    text += "  " + forms[i] + std::string(width - forms[i].size() + 2, ' ') +
            program.options[i].help + "\n";
  }
  return text + program.footer;
}

CommandLine Mistake(CommandLine line, const ProgramDescription& program,
                    const std::string& message) {
  line.outcome = CommandLine::Outcome::kExit;
  line.exitCode = kUsageExitCode;
  line.standardError =
      line.programName + ": " + message + "\n" + UsageLine(program, line.programName);
  return line;
}

// The option as the user would write it, for a message.
std::string Spelled(const ProgramDescription& program, int value) {
  if (value >= kLongOptionBase)
    return std::string("--") + program.options[value - kLongOptionBase].name;
  return std::string("-") + static_cast<char>(value);
}

// The option table as getopt_long reads it: the short letters (a leading ':'
// makes a missing argument ':' instead of '?') and the long names.
struct GetoptTables {
  std::string shortOptions = ":";
  std::vector<option> longOptions;
};

GetoptTables TablesFor(const ProgramDescription& program) {
  GetoptTables tables;
  for (size_t i = 0; i < program.options.size(); ++i) {
    const CommandLineOption& row = program.options[i];
    const int hasArgument = row.argument != nullptr ? required_argument : no_argument;
    tables.longOptions.push_back(
        {row.name, hasArgument, nullptr, kLongOptionBase + static_cast<int>(i)});
    if (row.shortName != 0) {
      tables.shortOptions += row.shortName;
      if (row.argument != nullptr) tables.shortOptions += ':';
    }
  }
  tables.longOptions.push_back({nullptr, 0, nullptr, 0});
  return tables;
}

// The row of the table getopt_long's value names.
size_t RowOf(const ProgramDescription& program, int value) {
  if (value >= kLongOptionBase) return static_cast<size_t>(value - kLongOptionBase);
  size_t row = 0;
  while (program.options[row].shortName != value) ++row;
  return row;
}

// One option as given: its row, its argument, and getopt_long's value for it
// (which tells the long spelling from the short one).
struct Found {
  size_t row;
  std::string argument;
  int value;
};

// Every argument read, options and operands apart; or the first mistake.
struct Scan {
  std::vector<Found> options;
  std::vector<std::string> operands;
  std::string mistake;
};

// The pieces of a message one after another. Out of line, so that the
// texts stay whole strings in the program: appended in line, a literal is
// stored in pieces, and one such as "ment" of "argument" reads as a
// misspelling to lintian.
[[gnu::noinline]] std::string Joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text += piece;
  return text;
}

// What is wrong with an argument getopt_long did not take ('?' or ':').
std::string OptionMistake(const ProgramDescription& program, int found, const char* argument) {
  if (found == ':') return Joined({"option '", Spelled(program, optopt), "' needs an argument"});
  if (optopt >= kLongOptionBase) {
    return Joined({"option '", Spelled(program, optopt), "' takes no argument"});
  }
  const std::string spelled = optopt != 0 ? Spelled(program, optopt) : argument;
  return Joined({"unknown option '", spelled, "'"});
}

Scan ScanArguments(const ProgramDescription& program, int argc, const char* const* argv) {
  GetoptTables tables = TablesFor(program);
  // getopt_long reorders the array it is given: it gets a copy.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);
  opterr = 0;  // the messages are ours
  optind = 0;  // start afresh, whatever an earlier call left
  Scan scan;
  for (;;) {
    const int found = getopt_long(argc, args.data(), tables.shortOptions.c_str(),
                                  tables.longOptions.data(), nullptr);
    if (found == -1) break;
    if (found == '?' || found == ':') {
      scan.mistake = OptionMistake(program, found, args[optind - 1]);
      return scan;
    }
    const size_t row = RowOf(program, found);
    scan.options.push_back({row, program.options[row].argument != nullptr ? optarg : "", found});
  }
  for (int i = optind; i < argc; ++i) scan.operands.push_back(args[i]);
  return scan;
}

// --help or --version: its text, when it is all the command line says.
CommandLine Answer(CommandLine line, const ProgramDescription& program, const Scan& scan,
                   const Found& request) {
  const std::string spelled = Spelled(program, request.value);
  for (const Found& other : scan.options) {
    if (&other != &request) {
      return Mistake(
          line, program,
          Joined({spelled, " takes no other argument: '", Spelled(program, other.value), "'"}));
    }
  }
  if (!scan.operands.empty()) {
    return Mistake(line, program,
                   Joined({spelled, " takes no other argument: '", scan.operands[0], "'"}));
  }
  line.outcome = CommandLine::Outcome::kExit;
  if (program.options[request.row].action == CommandLineOption::Action::kHelp) {
    line.standardOutput = HelpText(program, line.programName);
  } else {
    line.standardOutput = line.programName + " (VELKO release kit) " VELKO_VERSION "\n";
  }
  return line;
}

}  // namespace

bool CommandLine::Has(std::string_view option) const {
  return std::any_of(given.begin(), given.end(), [&](const Given& g) { return g.name == option; });
}

std::string CommandLine::Argument(std::string_view option) const {
  for (auto it = given.rbegin(); it != given.rend(); ++it) {
    if (it->name == option) return it->argument;
  }
  return "";
}

CommandLine ParseCommandLine(const ProgramDescription& program, int argc, const char* const* argv) {
  CommandLine line;
  line.programName = ProgramName(program, argc, argv);
  const Scan scan = ScanArguments(program, argc, argv);
  if (!scan.mistake.empty()) return Mistake(line, program, scan.mistake);
  if (scan.operands.size() > program.maxOperands) {
    return Mistake(line, program,
                   Joined({"unknown argument '", scan.operands[program.maxOperands], "'"}));
  }
  for (const Found& found : scan.options) {
    if (program.options[found.row].action != CommandLineOption::Action::kRecord) {
      return Answer(line, program, scan, found);
    }
  }
  for (const Found& found : scan.options) {
    line.given.push_back({program.options[found.row].name, found.argument});
  }
  line.operands = scan.operands;
  return line;
}

CommandLine ReadCommandLine(const ProgramDescription& program, int argc, char** argv) {
  CommandLine line = ParseCommandLine(program, argc, argv);
  if (line.outcome == CommandLine::Outcome::kRun) return line;
  std::fputs(line.standardOutput.c_str(), stdout);
  std::fputs(line.standardError.c_str(), stderr);
  // A full disk or a closed pipe behind --help is a failure too.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "%s: standard output: %s\n", line.programName.c_str(),
                 std::strerror(errno));
    std::exit(1);
  }
  std::exit(line.exitCode);
}

void ExitWithUsageError(const ProgramDescription& program, const std::string& programName,
                        const std::string& message) {
  std::fprintf(stderr, "%s: %s\n%s", programName.c_str(), message.c_str(),
               UsageLine(program, programName).c_str());
  std::exit(kUsageExitCode);
}

}  // namespace velko
