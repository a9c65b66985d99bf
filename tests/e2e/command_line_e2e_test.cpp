// The command line of the three commands, run as built: --help and --version
// on standard output with code 0, a mistake on standard error with code 2,
// every message under the program's name, and none of it touching the
// terminal (no raw mode, no escape sequence) when there is one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/descriptor_limit.h"
#include "tests/support/pty_harness.h"

namespace velko::e2e {
namespace {

constexpr Milliseconds kTimeout{10000};

struct Command {
  const char* name;
  const char* path;
  bool runsInTerminal;  // appgen and loader; the picture tool is a plain tool
};

std::vector<Command> Commands() {
  std::vector<Command> commands = {{"appgen", VELKO_APPGEN_PATH, true},
                                   {"loader", VELKO_LOADER_PATH, true}};
#ifdef VELKO_PICTURE_TOOL_PATH
  commands.push_back({"velko_picture_tool", VELKO_PICTURE_TOOL_PATH, false});
#endif
  return commands;
}

// The first line of a text, without its line end.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }
int Lines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

TEST(CommandLineOfEachCommand, HelpAndVersionGoToStandardOutputWithCodeZero) {
  for (const Command& command : Commands()) {
    for (const char* help : {"--help", "-h"}) {
      const DetachedRun run = RunWithoutTerminal({command.path, help}, kTimeout);
      ASSERT_TRUE(run.status) << command.name << " " << help;
      EXPECT_EQ(run.status->code, 0) << command.name << " " << help;
      EXPECT_EQ(FirstLine(run.standardOutput).rfind(std::string("Usage: ") + command.name, 0), 0u)
          << command.name << " " << help << ": " << run.standardOutput;
      EXPECT_NE(run.standardOutput.find("--version"), std::string::npos) << command.name;
      EXPECT_EQ(run.errorOutput, "") << command.name << " " << help;
    }
    for (const char* version : {"--version", "-V"}) {
      const DetachedRun run = RunWithoutTerminal({command.path, version}, kTimeout);
      ASSERT_TRUE(run.status) << command.name << " " << version;
      EXPECT_EQ(run.status->code, 0) << command.name << " " << version;
      EXPECT_EQ(run.standardOutput,
                std::string(command.name) + " (VELKO release kit) " VELKO_VERSION "\n");
      EXPECT_EQ(run.errorOutput, "") << command.name << " " << version;
    }
  }
}

TEST(CommandLineOfEachCommand, AMistakeGivesItsMessageAndTheUsageLineWithCodeTwo) {
  for (const Command& command : Commands()) {
    struct Mistake {
      std::vector<std::string> args;
      std::string message;
    };
    std::vector<Mistake> mistakes = {
        {{"--frob"}, "unknown option '--frob'"},
        {{"-q"}, "unknown option '-q'"},
        {{"--help=now"}, "option '--help' takes no argument"},
        {{"--help", "--bogus"}, "unknown option '--bogus'"},
    };
    // appgen and loader take no arguments; the picture tool takes up to three.
    if (command.runsInTerminal) {
      mistakes.push_back({{"stray"}, "unknown argument 'stray'"});
      mistakes.push_back({{"--version", "extra"}, "unknown argument 'extra'"});
    } else {
      mistakes.push_back({{"--version", "extra"}, "--version takes no other argument: 'extra'"});
      mistakes.push_back({{"a", "b", "c", "stray"}, "unknown argument 'stray'"});
    }
    for (const Mistake& mistake : mistakes) {
      std::vector<std::string> argv = {command.path};
      argv.insert(argv.end(), mistake.args.begin(), mistake.args.end());
      const DetachedRun run = RunWithoutTerminal(argv, kTimeout);
      ASSERT_TRUE(run.status) << command.name << " " << mistake.message;
      EXPECT_EQ(run.status->code, 2) << command.name << " " << mistake.message;
      EXPECT_EQ(run.standardOutput, "") << command.name << " " << mistake.message;
      EXPECT_EQ(FirstLine(run.errorOutput), std::string(command.name) + ": " + mistake.message);
      EXPECT_EQ(Lines(run.errorOutput), 2) << run.errorOutput;
      const std::string usage = run.errorOutput.substr(run.errorOutput.find('\n') + 1);
      EXPECT_EQ(usage.rfind(std::string("Usage: ") + command.name + " ", 0), 0u) << usage;
    }
  }
}

TEST(CommandLineOfEachCommand, WithoutATerminalTheOneLineStartsWithTheProgramName) {
  for (const Command& command : Commands()) {
    if (!command.runsInTerminal) continue;
    const DetachedRun run = RunWithoutTerminal({command.path}, kTimeout);
    ASSERT_TRUE(run.status) << command.name;
    EXPECT_EQ(run.status->code, 1) << command.name;
    EXPECT_EQ(Lines(run.errorOutput), 1) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.rfind(std::string(command.name) + ": no terminal", 0), 0u)
        << run.errorOutput;
    EXPECT_EQ(run.standardOutput, "") << command.name;
  }
}

// A run in a pty of its own: its end, what it wrote to the terminal and to
// standard error, and what changed of the terminal's settings ("": none).
struct TerminalRun {
  std::optional<ExitStatus> status;
  std::string output;
  std::string errors;
  std::string termiosChanges;
};

TerminalRun RunOnTerminal(std::vector<std::string> argv) {
  PtyOptions options;
  options.argv = std::move(argv);
  PtyHarness pty(options);
  TerminalRun run;
  run.status = pty.WaitForExit(kTimeout);
  run.output = pty.Output();
  run.errors = pty.ErrorOutput();
  run.termiosChanges = PtyHarness::CompareTermios(pty.TermiosBefore(), pty.TermiosNow());
  return run;
}

// In a terminal, --help writes its text and nothing else there (the pty
// turns its line ends into CR LF), and a mistake writes nothing there at all;
// the terminal's settings stay as they were.
TEST(CommandLineOfEachCommand, HelpAndMistakesLeaveTheTerminalAlone) {
  for (const Command& command : Commands()) {
    if (!command.runsInTerminal) continue;
    const DetachedRun detached = RunWithoutTerminal({command.path, "--help"}, kTimeout);
    std::string helpOnTerminal;
    for (char c : detached.standardOutput) helpOnTerminal += c == '\n' ? "\r\n" : std::string(1, c);
    const TerminalRun help = RunOnTerminal({command.path, "--help"});
    ASSERT_TRUE(help.status) << command.name;
    EXPECT_EQ(help.status->code, 0) << command.name;
    EXPECT_EQ(help.output, helpOnTerminal) << command.name;
    EXPECT_EQ(help.errors, "") << command.name;
    EXPECT_EQ(help.termiosChanges, "");
    const TerminalRun mistake = RunOnTerminal({command.path, "--frob"});
    ASSERT_TRUE(mistake.status) << command.name;
    EXPECT_EQ(mistake.status->code, 2) << command.name;
    EXPECT_EQ(mistake.output, "") << command.name;
    EXPECT_EQ(FirstLine(mistake.errors), std::string(command.name) + ": unknown option '--frob'");
    EXPECT_EQ(mistake.termiosChanges, "");
  }
}

// With too few file descriptors left for the signal relay's pipe (the
// terminal takes the last one), the program says so and ends before it
// touches the terminal: a program that ignored SIGTERM and never saw a
// resize would be worse.
TEST(CommandLineOfEachCommand, WithoutDescriptorsForSignalsItSaysSoAndLeavesTheTerminalAlone) {
  if (test::kSanitizersNeedDescriptors) GTEST_SKIP() << test::kSanitizersNeedDescriptorsWhy;
  for (const Command& command : Commands()) {
    if (!command.runsInTerminal) continue;
    PtyOptions options;
    options.argv = {
        "/bin/sh", "-c",
        std::string(test::kOnlyTheStandardStreams) + "ulimit -n 5 && exec " + command.path};
    options.env = {"TERM=xterm-256color", "COLORTERM=truecolor", "LC_ALL=C.UTF-8"};
    PtyHarness pty(options);
    const auto status = pty.WaitForExit(kTimeout);
    ASSERT_TRUE(status) << command.name;
    EXPECT_EQ(status->code, 1) << command.name;
    EXPECT_EQ(pty.ErrorOutput(),
              std::string(command.name) + ": cannot watch for signals: Too many open files\n");
    EXPECT_EQ(pty.Output(), "") << command.name;
    EXPECT_EQ(PtyHarness::CompareTermios(pty.TermiosBefore(), pty.TermiosNow()), "");
  }
}

}  // namespace
}  // namespace velko::e2e
