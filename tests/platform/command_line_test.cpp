// The programs' command line: each case is an argument list and what the
// program must do with it, run (with the options and operands it was given)
// or exit with its text on the right stream and the right code.
#include "platform/common/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velko {
namespace {

// Each entry holds the long name, the short letter or 0 for none, the argument's name or nullptr
// for a plain flag, and the help text. The usage line and the help list follow this order.
constexpr CommandLineOption kOptions[] = {
    {"door", 0, nullptr, "run as a door"},
    {"rows", 'r', "N", "show N rows"},
    {"save-dir", 0, "DIR", "save in DIR"},
    kHelpOption,
    kVersionOption,
};

// With maxOperands at 1, a second operand is a mistake. The name "tool" appears only when the
// invocation gives no usable one.
constexpr ProgramDescription kProgram{
    .name = "tool",
    .about = "Does one thing.\n",
    .options = kOptions,
    .operands = "[FILE]",
    .maxOperands = 1,
    .footer = "\nMore in the manual.\n",
};

// The name here is the last part of the path that Parse passes by default, not the "tool" of
// kProgram.
const std::string kUsage =
    "Usage: velko-tool [--door] [-r|--rows N] [--save-dir DIR] [-h|--help] [-V|--version] "
    "[FILE]\n";

// Builds an argv as main receives it: the program first, a closing null, and an argc that leaves
// the null out. The pointers are taken after the insert, which may move the strings. The strings
// die when this returns, so the result must not point into them.
CommandLine Parse(std::vector<std::string> args, std::string program = "/usr/games/velko-tool") {
  args.insert(args.begin(), program);
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  return ParseCommandLine(kProgram, static_cast<int>(args.size()), argv.data());
}

std::string Mistake(const std::string& message) { return "velko-tool: " + message + "\n" + kUsage; }

struct ExitCase {
  std::vector<std::string> args;
  int exitCode;
  std::string standardError;  // for code 0: empty, and standard output is checked apart
};

TEST(CommandLine, MistakesGiveTheMessageAndTheUsageLineOnStandardErrorAndCodeTwo) {
  // An unknown option or a surplus operand is reported ahead of the rule that help and version
  // stand alone: "-hx" complains of x and "one two -V" of 'two'. When that rule is broken, the
  // message names the option as it was typed, then the first other argument: "-r 5 --version"
  // names '-r', and "--help --version" names '--version'.
  const ExitCase cases[] = {
      {{"--frob"}, 2, Mistake("unknown option '--frob'")},
      {{"--frob=1"}, 2, Mistake("unknown option '--frob=1'")},
      {{"-x"}, 2, Mistake("unknown option '-x'")},
      {{"-hx"}, 2, Mistake("unknown option '-x'")},
      {{"-xh"}, 2, Mistake("unknown option '-x'")},
      {{"--help=yes"}, 2, Mistake("option '--help' takes no argument")},
      {{"--save-dir"}, 2, Mistake("option '--save-dir' needs an argument")},
      {{"-r"}, 2, Mistake("option '-r' needs an argument")},
      {{"one", "two"}, 2, Mistake("unknown argument 'two'")},
      {{"--frob", "--help"}, 2, Mistake("unknown option '--frob'")},
      {{"--door", "--version", "--frob"}, 2, Mistake("unknown option '--frob'")},
      // --help and --version stand alone.
      {{"--version", "extra"}, 2, Mistake("--version takes no other argument: 'extra'")},
      {{"--help", "--bogus"}, 2, Mistake("unknown option '--bogus'")},
      {{"--help", "--version"}, 2, Mistake("--help takes no other argument: '--version'")},
      {{"--door", "-h"}, 2, Mistake("-h takes no other argument: '--door'")},
      {{"-hV"}, 2, Mistake("-h takes no other argument: '-V'")},
      {{"-r", "5", "--version"}, 2, Mistake("--version takes no other argument: '-r'")},
      {{"one", "two", "-V"}, 2, Mistake("unknown argument 'two'")},
  };
  for (const ExitCase& c : cases) {
    const CommandLine line = Parse(c.args);
    // The argument list is printed with each failure, because the cases have no names of their
    // own.
    const std::string shown = ::testing::PrintToString(c.args);
    EXPECT_EQ(line.outcome, CommandLine::Outcome::kExit) << shown;
    EXPECT_EQ(line.exitCode, c.exitCode) << shown;
    EXPECT_EQ(line.standardError, c.standardError) << shown;
    // Help or version text for code 0, nothing otherwise.
    EXPECT_EQ(line.standardOutput.empty(), c.exitCode != 0) << shown;
  }
}

TEST(CommandLine, HelpListsEveryOptionUnderTheUsageLine) {
  const std::string expected = kUsage +
                               "Does one thing.\n"
                               "\n"
                               "Options:\n"
                               "      --door          run as a door\n"
                               "  -r, --rows N        show N rows\n"
                               "      --save-dir DIR  save in DIR\n"
                               "  -h, --help          show this help and exit\n"
                               "  -V, --version       show the version and exit\n"
                               "\n"
                               "More in the manual.\n";
  // "--he" is accepted as an abbreviation because no other long option in the table begins that
  // way. Adding one that does would make it ambiguous.
  for (const char* spelling : {"--help", "-h", "--he"}) {
    const CommandLine line = Parse({spelling});
    EXPECT_EQ(line.outcome, CommandLine::Outcome::kExit) << spelling;
    EXPECT_EQ(line.exitCode, 0) << spelling;
    EXPECT_EQ(line.standardOutput, expected) << spelling;
    EXPECT_EQ(line.standardError, "") << spelling;
  }
}

TEST(CommandLine, VersionIsOneLineWithTheNameAsInvoked) {
  for (const char* spelling : {"--version", "-V"}) {
    const CommandLine line = Parse({spelling});
    EXPECT_EQ(line.outcome, CommandLine::Outcome::kExit);
    EXPECT_EQ(line.exitCode, 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and leaves the version that follows open.
    EXPECT_EQ(line.standardOutput.rfind("velko-tool (VELKO release kit) ", 0), 0u)
        << line.standardOutput;
    // The first newline must also be the last character, so the text is one finished line.
    EXPECT_EQ(line.standardOutput.find('\n'), line.standardOutput.size() - 1);
    EXPECT_EQ(line.standardError, "");
  }
}

TEST(CommandLine, TheProgramNameIsTheInvokedOneOrTheBuiltInOne) {
  EXPECT_EQ(Parse({}, "/usr/games/velko-tool").programName, "velko-tool");
  EXPECT_EQ(Parse({}, "tool").programName, "tool");
  // An empty name, or a path ending in a slash, leaves nothing after the last slash, so the
  // built-in name is used.
  EXPECT_EQ(Parse({}, "").programName, "tool");
  EXPECT_EQ(Parse({}, "/odd/").programName, "tool");
  // With an argument count of 0 the first pointer is already the null, so the parser must not read
  // a program name through it.
  const char* none[] = {nullptr};
  EXPECT_EQ(ParseCommandLine(kProgram, 0, none).programName, "tool");
  EXPECT_EQ(ParseCommandLine(kProgram, 0, none).outcome, CommandLine::Outcome::kRun);
}

TEST(CommandLine, RecordedOptionsAndOperandsReachTheProgram) {
  struct RunCase {
    std::vector<std::string> args;
    std::vector<std::string> given;  // "name=argument"
    std::vector<std::string> operands;
  };
  // Options are recognised after an operand too. "--" ends them, which makes "--help" an operand,
  // and a lone "-" is an operand as well. A repeated option is recorded each time, in order, and
  // "-r 5" and "-r5" give the same result.
  const RunCase cases[] = {
      {{}, {}, {}},
      {{"--door"}, {"door="}, {}},
      {{"--save-dir", "/srv/apps"}, {"save-dir=/srv/apps"}, {}},
      {{"--save-dir=/a", "--save-dir=/b"}, {"save-dir=/a", "save-dir=/b"}, {}},
      {{"-r", "5"}, {"rows=5"}, {}},
      {{"-r5"}, {"rows=5"}, {}},
      {{"file.ans", "--door"}, {"door="}, {"file.ans"}},
      {{"--", "--help"}, {}, {"--help"}},
      {{"-"}, {}, {"-"}},
  };
  for (const RunCase& c : cases) {
    const CommandLine line = Parse(c.args);
    const std::string shown = ::testing::PrintToString(c.args);
    // Stops the test on failure, as the lists compared below mean nothing unless the outcome is
    // kRun. The parser's message is shown to explain the refusal.
    ASSERT_EQ(line.outcome, CommandLine::Outcome::kRun) << shown << line.standardError;
    std::vector<std::string> given;
    // The recorded name is the long one even when the short letter was typed, so "-r5" reads
    // "rows=5". A flag has an empty argument and reads "door=".
    for (const CommandLine::Given& g : line.given) given.push_back(g.name + "=" + g.argument);
    EXPECT_EQ(given, c.given) << shown;
    EXPECT_EQ(line.operands, c.operands) << shown;
  }
  // Given twice, an option's last argument wins. Argument returns an empty string for an option
  // not given, so Has is needed to tell that from a flag that was given.
  const CommandLine twice = Parse({"--save-dir=/a", "--save-dir=/b"});
  EXPECT_TRUE(twice.Has("save-dir"));
  EXPECT_FALSE(twice.Has("door"));
  EXPECT_EQ(twice.Argument("save-dir"), "/b");
  EXPECT_EQ(twice.Argument("door"), "");
}

TEST(CommandLine, TheCallersArgumentsStayInTheirOrder) {
  std::vector<std::string> args = {"velko-tool", "file.ans", "--door"};
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  // Copied before the closing null is added, so it holds three pointers, and the comparison below
  // takes just the first three of argv.
  const std::vector<const char*> before = argv;
  argv.push_back(nullptr);
  ParseCommandLine(kProgram, 3, argv.data());
  // Compares the pointers, not the text: a parser that moved "--door" ahead of the operand inside
  // the caller's array would fail here.
  EXPECT_EQ(std::vector<const char*>(argv.begin(), argv.begin() + 3), before);
}

}  // namespace
}  // namespace velko
