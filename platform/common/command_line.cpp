#include "platform/common/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

  // A leading ':' makes a missing argument ':' instead of '?'.
  std::string shortOptions = ":";
  std::vector<option> longOptions;
  for (size_t i = 0; i < program.options.size(); ++i) {
    const CommandLineOption& row = program.options[i];
    const int hasArgument = row.argument != nullptr ? required_argument : no_argument;
    longOptions.push_back({row.name, hasArgument, nullptr, kLongOptionBase + static_cast<int>(i)});
    if (row.shortName != 0) {
      shortOptions += row.shortName;
      if (row.argument != nullptr) shortOptions += ':';
    }
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  // getopt_long reorders the array it is given: it gets a copy.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);
  opterr = 0;  // the messages are ours
  optind = 0;  // start afresh, whatever an earlier call left
  for (;;) {
    const int found =
        getopt_long(argc, args.data(), shortOptions.c_str(), longOptions.data(), nullptr);
    if (found == -1) break;
    if (found == '?') {
      if (optopt >= kLongOptionBase) {
        return Mistake(line, program,
                       "option '" + Spelled(program, optopt) + "' takes no argument");
      }
      const std::string spelled = optopt != 0 ? Spelled(program, optopt) : args[optind - 1];
      return Mistake(line, program, "unknown option '" + spelled + "'");
    }
    if (found == ':') {
      return Mistake(line, program, "option '" + Spelled(program, optopt) + "' needs an argument");
    }
    size_t row = 0;
    if (found >= kLongOptionBase) {
      row = static_cast<size_t>(found - kLongOptionBase);
    } else {
      while (program.options[row].shortName != found) ++row;
    }
    const CommandLineOption& option = program.options[row];
    switch (option.action) {
      case CommandLineOption::Action::kHelp:
        line.outcome = CommandLine::Outcome::kExit;
        line.standardOutput = HelpText(program, line.programName);
        return line;
      case CommandLineOption::Action::kVersion:
        line.outcome = CommandLine::Outcome::kExit;
        line.standardOutput = line.programName + " (VELKO release kit) " VELKO_VERSION "\n";
        return line;
      case CommandLineOption::Action::kRecord:
        line.given.push_back({option.name, option.argument != nullptr ? optarg : ""});
        break;
    }
  }
  for (int i = optind; i < argc; ++i) line.operands.push_back(args[i]);
  if (line.operands.size() > program.maxOperands) {
    return Mistake(line, program, "unknown argument '" + line.operands[program.maxOperands] + "'");
  }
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
