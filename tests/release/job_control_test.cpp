// Both programs started as users start them, from an interactive shell with
// job control, under the wrappers that stay in between (sh -c with more to
// do after the program, a make recipe, env, a script): Ctrl-Z stops the
// whole job, wrapper included, so the shell reports it stopped and has its
// terminal back in its own mode; fg brings the program back drawing.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/release/terminal_checks.h"
#include "tests/support/pty_harness.h"

namespace velko::release {
namespace {

using e2e::Milliseconds;
using e2e::PtyHarness;
using e2e::PtyOptions;

constexpr Milliseconds kTimeout{10000};

enum class Program { kAppgen, kLoader };

struct JobCase {
  const char* name;
  Program program;
  // The shell's command line; %s stands for the program's path and %d for
  // the scratch directory.
  const char* commandLine;
};

std::ostream& operator<<(std::ostream& out, const JobCase& c) { return out << c.name; }

std::string Replaced(std::string text, const std::string& marker, const std::string& by) {
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
    text.replace(at, marker.size(), by);
    at += by.size();
  }
  return text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ProcessState(pid_t pid) {
  const std::string text = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? "" : text.substr(close + 2, 1);
}

// Every process below pid (its children, theirs, and so on).
std::vector<pid_t> Descendants(pid_t pid) {
  std::vector<pid_t> found;
  std::istringstream children(
      ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
  for (pid_t child; children >> child;) {
    found.push_back(child);
    for (pid_t below : Descendants(child)) found.push_back(below);
  }
  return found;
}

// The states of the shell's job, as "T T" (stopped) or "S R" (running).
std::string JobStates(pid_t shell) {
  std::string states;
  for (pid_t pid : Descendants(shell)) states += (states.empty() ? "" : " ") + ProcessState(pid);
  return states;
}

bool AllStopped(const std::string& states) {
  return !states.empty() && states.find_first_not_of("T ") == std::string::npos;
}

bool NoneStopped(const std::string& states) {
  return !states.empty() && states.find('T') == std::string::npos;
}

class JobControl : public ::testing::TestWithParam<JobCase> {
 protected:
  void SetUp() override {
    const std::string directory = directory_.Path().string();
    {
      std::ofstream makefile(directory + "/Makefile");
      makefile << "run:\n\t@" << ProgramPath() << "\n";
      std::ofstream script(directory + "/start.sh");
      script << "#!/bin/sh\n" << ProgramPath() << "\necho script ended\n";
    }
    PtyOptions options;
    // bash's prompt and line editing go to its standard error: the terminal.
    options.argv = {"/bin/sh", "-c", "exec /bin/bash --norc --noprofile -i 2>&1"};
    options.env = {"COLORTERM=truecolor", "TERM=xterm-256color", "LC_ALL=C.UTF-8", "PS1=shell$ "};
    options.workingDirectory = directory;
    pty_ = std::make_unique<PtyHarness>(options);
    ASSERT_TRUE(pty_->WaitForText("shell$", kTimeout)) << pty_->ScreenText();
  }

  std::string ProgramPath() const {
    return GetParam().program == Program::kAppgen ? APPGEN_PATH : LOADER_PATH;
  }

  std::string CommandLine() const {
    return Replaced(Replaced(GetParam().commandLine, "%s", ProgramPath()), "%d",
                    directory_.Path().string());
  }

  // The program's picture is on the screen: the title's tagline on the
  // bottom row, the intro's name; and no line of the shell's is left.
  bool ShowsTheProgram() const {
    const std::string screen = pty_->ScreenText();
    if (screen.find("shell$") != std::string::npos) return false;
    if (screen.find("Stopped") != std::string::npos) return false;
    return GetParam().program == Program::kAppgen ? !pty_->RowText(24).empty()
                                                  : screen.find("VELKO") != std::string::npos;
  }

  bool PromptAtTheCursor() const { return pty_->RowText(pty_->CursorRow()) == "shell$"; }

  ScratchDirectory directory_;
  std::unique_ptr<PtyHarness> pty_;
};

TEST_P(JobControl, CtrlZStopsTheWholeJobAndFgBringsTheProgramBack) {
  PtyHarness& pty = *pty_;
  pty.Send(CommandLine() + "\r");
  ASSERT_TRUE(pty.WaitUntil([&] { return ShowsTheProgram(); }, kTimeout)) << pty.ScreenText();
  pty.Send("\x1a");
  // The shell has the terminal again, in its own mode, and says so.
  ASSERT_TRUE(pty.WaitForText("Stopped", kTimeout)) << pty.ScreenText();
  ASSERT_TRUE(pty.WaitUntil([&] { return PromptAtTheCursor(); }, kTimeout)) << pty.ScreenText();
  // A wrapper that does not catch the stop (make) is stopped, and the
  // shell says so, while the program may still be putting the terminal
  // back before it stops itself: the whole job stops soon after.
  EXPECT_TRUE(pty.WaitUntil([&] { return AllStopped(JobStates(pty.Pid())); }, kTimeout))
      << JobStates(pty.Pid());
  EXPECT_TRUE(pty.CursorVisible());
  // The shell reads its line in its own way: what it echoes arrives.
  pty.Send("fg\r");
  ASSERT_TRUE(pty.WaitUntil([&] { return ShowsTheProgram(); }, kTimeout)) << pty.ScreenText();
  EXPECT_TRUE(pty.WaitUntil([&] { return NoneStopped(JobStates(pty.Pid())); }, kTimeout))
      << JobStates(pty.Pid());
  // Still the program's keyboard: Ctrl-C ends it, and the job with it.
  pty.Send("\x03");
  ASSERT_TRUE(pty.WaitUntil([&] { return PromptAtTheCursor(); }, kTimeout)) << pty.ScreenText();
  EXPECT_EQ(JobStates(pty.Pid()), "");
  pty.Send("exit 0\r");
  const auto status = pty.WaitForExit(kTimeout);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Wrappers, JobControl,
    ::testing::Values(JobCase{"AppgenUnderShC", Program::kAppgen, "sh -c '%s; echo wrapper ended'"},
                      JobCase{"AppgenUnderMake", Program::kAppgen, "make -s -f %d/Makefile"},
                      JobCase{"AppgenUnderEnv", Program::kAppgen, "env VELKO_UNUSED=1 %s"},
                      JobCase{"AppgenUnderAScript", Program::kAppgen, "sh %d/start.sh"},
                      JobCase{"LoaderUnderShC", Program::kLoader, "sh -c '%s; echo wrapper ended'"},
                      JobCase{"LoaderUnderMake", Program::kLoader, "make -s -f %d/Makefile"},
                      JobCase{"LoaderUnderEnv", Program::kLoader, "env VELKO_UNUSED=1 %s"}),
    [](const ::testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velko::release
