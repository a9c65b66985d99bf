// The real appgen in a pty, hit by signals at random moments: at the title,
// while a form is being typed into, in the role menu and during the save.
// A termination signal is a break request: the abort path, "Program
// Aborted...", exit code 0 and no application file; during the save the run
// may instead have finished it, and then the file is whole. A fatal signal
// restores the terminal and ends the process by that signal. Never is a
// temporary or partial file left behind. Suspending and resizing on the way
// lose nothing. The moments come from a seed printed with every failure.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "tests/release/appgen_driver.h"
#include "tests/release/terminal_checks.h"

namespace velko::release {
namespace {

using e2e::Milliseconds;
using e2e::PtyHarness;

enum class Phase { kTitle, kForms, kMenu, kSave };
enum class Disturbance {
  kNone,
  kSuspendAndResume,
  kResizeBurst,
  // Started with SIGTERM, SIGINT and SIGWINCH blocked by its parent; then
  // a resize burst, which appgen must see.
  kInheritedBlockedMask,
};

struct SignalCase {
  const char* name;
  Phase phase;
  int signal;
  Disturbance before = Disturbance::kNone;
};

std::ostream& operator<<(std::ostream& out, const SignalCase& c) { return out << c.name; }

std::string ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? "" : text.substr(close + 2, 1);
}

bool IsFatal(int signal) { return signal == SIGSEGV || signal == SIGABRT; }

class AppgenSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    seed_ = std::random_device{}();
    random_.seed(seed_);
    pty_ = StartAppgen(directory_.Path(), {}, BlockedAtStart());
  }
  virtual std::vector<int> BlockedAtStart() const { return {}; }

  Milliseconds Moment(int from, int to) {
    return Milliseconds(std::uniform_int_distribution<int>(from, to - 1)(random_));
  }

  void SuspendAndResume() {
    pty_->SendSignal(SIGTSTP);
    ASSERT_TRUE(
        pty_->WaitUntil([&] { return ProcessState(pty_->Pid()) == "T"; }, Milliseconds(3000)));
    pty_->Pump(Milliseconds(300));  // what it wrote before it stopped
    EXPECT_EQ(TerminalLeftOver(*pty_), "") << "while stopped";
    pty_->SendSignal(SIGCONT);
    ASSERT_TRUE(pty_->WaitUntil([&] { return (pty_->TermiosNow().c_lflag & ICANON) == 0; },
                                Milliseconds(3000)));
  }

  void ResizeBurst() {
    const std::pair<int, int> sizes[] = {{100, 30}, {79, 25}, {80, 24}, {60, 20},
                                         {132, 50}, {80, 25}, {40, 10}, {81, 26}};
    for (const auto& [columns, rows] : sizes) {
      pty_->Resize(columns, rows);
      pty_->Pump(Milliseconds(15));
    }
    pty_->Resize(40, 10);
    EXPECT_TRUE(pty_->WaitForText("at least 80x25", Milliseconds(3000))) << pty_->ScreenText();
    pty_->Resize(80, 25);
  }

  void Disturb(Disturbance disturbance) {
    if (disturbance == Disturbance::kSuspendAndResume) SuspendAndResume();
    if (disturbance == Disturbance::kResizeBurst) ResizeBurst();
    if (disturbance == Disturbance::kInheritedBlockedMask) ResizeBurst();
  }

  // No temporary file, and at most the whole application file.
  void ExpectNoPartialFile(bool mayHaveSaved) {
    const auto names = directory_.Names();
    if (mayHaveSaved && names == std::set<std::string>{"Nyx.VLK"}) {
      EXPECT_EQ(CrLfLines(ReadWhole(directory_.Path() / "Nyx.VLK")).size(), 71u);
      return;
    }
    EXPECT_TRUE(names.empty()) << "left: " << (names.empty() ? "" : *names.begin());
  }

  unsigned seed_ = 0;
  std::mt19937 random_;
  ScratchDirectory directory_;
  std::unique_ptr<PtyHarness> pty_;
};

class AppgenSignalMoments : public AppgenSignals, public ::testing::WithParamInterface<SignalCase> {
 protected:
  std::vector<int> BlockedAtStart() const override {
    if (GetParam().before != Disturbance::kInheritedBlockedMask) return {};
    return {SIGTERM, SIGINT, SIGWINCH};
  }

  // From the title to a random moment of the case's phase, with its
  // disturbance on the way.
  void ReachTheMoment(const SignalCase& c) {
    switch (c.phase) {
      case Phase::kTitle:
        Disturb(c.before);
        pty_->Pump(Moment(0, 1500));
        break;
      case Phase::kForms:
        pty_->Send("x");
        ASSERT_TRUE(WaitForPersonalForm(*pty_)) << pty_->ScreenText();
        Disturb(c.before);
        pty_->Send("Ny");
        pty_->Pump(Moment(0, 300));
        pty_->Send("x\rAnn");
        pty_->Pump(Moment(0, 300));
        break;
      case Phase::kMenu:
        ToTheMenu(*pty_, "Nyx");
        if (HasFatalFailure()) return;
        Disturb(c.before);
        pty_->Send(e2e::keys::kDown);
        pty_->Pump(Moment(0, 1000));
        break;
      case Phase::kSave:
        ToTheMenu(*pty_, "Nyx");
        if (HasFatalFailure()) return;
        Disturb(c.before);
        pty_->Send(QuitAndSaveKeys());
        // The save itself takes well under a millisecond; the moment falls
        // before, during or after it.
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random_)));
        break;
    }
  }

  // A fatal signal ends appgen by that signal; any other through the abort
  // path (during the save: the abort or the saved end, whichever came first).
  static void ExpectTheEndOf(const SignalCase& c, const e2e::ExitStatus& status, AppgenEnd end,
                             const std::string& screen) {
    // During the save the program may have reached its end before the
    // signal came: then it ended normally.
    const bool endedFirst = c.phase == Phase::kSave && !status.signalled && status.code == 0 &&
                            end == AppgenEnd::kSaved;
    if (IsFatal(c.signal) && !endedFirst) {
      EXPECT_TRUE(status.signalled);
      EXPECT_EQ(status.signal, c.signal);
      return;
    }
    EXPECT_FALSE(status.signalled) << "killed by " << status.signal;
    EXPECT_EQ(status.code, 0);
    if (c.phase == Phase::kSave) {
      EXPECT_NE(end, AppgenEnd::kNeither) << screen;
    } else {
      EXPECT_EQ(end, AppgenEnd::kAborted) << screen;
    }
  }
};

TEST_P(AppgenSignalMoments, EndsAsPromisedWithTheTerminalRestored) {
  const SignalCase& c = GetParam();
  SCOPED_TRACE("seed " + std::to_string(seed_));
  ASSERT_TRUE(WaitForTitle(*pty_)) << pty_->ScreenText();
  ReachTheMoment(c);
  if (HasFatalFailure()) return;
  // Only the save may be over by now: then the signal finds nothing to end.
  if (c.phase != Phase::kSave) {
    ASSERT_EQ(pty_->WaitForExit(Milliseconds(0)), std::nullopt) << "ended before the signal";
  }
  pty_->SendSignal(c.signal);
  const auto status = pty_->WaitForExit(Milliseconds(5000));
  ASSERT_TRUE(status.has_value()) << "the signal did not end appgen";
  const AppgenEnd end = EndShown(*pty_);
  ExpectTheEndOf(c, *status, end, pty_->ScreenText());
  EXPECT_EQ(TerminalLeftOver(*pty_), "");
  EXPECT_EQ(pty_->ErrorOutput(), "");
  ExpectNoPartialFile(c.phase == Phase::kSave);
  // The end says what happened: saved, or nothing saved.
  if (c.phase == Phase::kSave && end != AppgenEnd::kNeither) {
    EXPECT_EQ(end == AppgenEnd::kSaved, directory_.Names().count("Nyx.VLK") == 1)
        << pty_->ScreenText();
  }
}

const SignalCase kCases[] = {
    {"SigintAtTheTitle", Phase::kTitle, SIGINT},
    {"SighupAtTheTitleAfterResizes", Phase::kTitle, SIGHUP, Disturbance::kResizeBurst},
    {"SigtermInAForm", Phase::kForms, SIGTERM},
    {"SigquitInAFormAfterSuspend", Phase::kForms, SIGQUIT, Disturbance::kSuspendAndResume},
    {"SigsegvInAForm", Phase::kForms, SIGSEGV},
    {"SigintInAFormWithSignalsBlockedByTheParent", Phase::kForms, SIGINT,
     Disturbance::kInheritedBlockedMask},
    {"SighupInTheMenuAfterSuspend", Phase::kMenu, SIGHUP, Disturbance::kSuspendAndResume},
    {"SigintInTheMenuAfterResizes", Phase::kMenu, SIGINT, Disturbance::kResizeBurst},
    {"SigquitInTheMenu", Phase::kMenu, SIGQUIT},
    {"SigtermDuringTheSave", Phase::kSave, SIGTERM},
    {"SigintDuringTheSave", Phase::kSave, SIGINT},
    {"SighupDuringTheSave", Phase::kSave, SIGHUP},
    {"SigabrtDuringTheSave", Phase::kSave, SIGABRT},
};

INSTANTIATE_TEST_SUITE_P(Moments, AppgenSignalMoments, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

bool HasTemporaryFile(const ScratchDirectory& directory) {
  for (const std::string& name : directory.Names()) {
    if (name.starts_with(".Nyx.VLK.") && name.ends_with(".tmp")) return true;
  }
  return false;
}

// From the menu to "Quit And Save" with a save slowed down by a second, and
// on until the temporary file is there: the save is under way.
std::unique_ptr<PtyHarness> StartSlowSave(const ScratchDirectory& directory) {
  auto pty = StartAppgen(directory.Path(),
                         {"LD_PRELOAD=" SAVE_WATCH_PRELOAD_PATH,
                          "ASAN_OPTIONS=verify_asan_link_order=0", "VELKO_SAVE_DELAY_MS=1000"});
  ToTheMenu(*pty, "Nyx");
  if (::testing::Test::HasFatalFailure()) return pty;
  pty->Send(QuitAndSaveKeys());
  EXPECT_TRUE(pty->WaitUntil([&] { return HasTemporaryFile(directory); }, kScreenTimeout))
      << "the save did not begin";
  return pty;
}

// A break while the file is being written comes too late to stop the save,
// which goes on to put the file in place: the run ends as saved, with the
// file whole, never with "Program Aborted..." over a saved file.
TEST(AppgenBreakDuringTheSave, EndsAsSavedWithTheFileWhole) {
  struct Case {
    const char* name;
    int signal;  // 0: Ctrl-C typed instead
  };
  const Case cases[] = {
      {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"Ctrl-C typed", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory directory;
    auto pty = StartSlowSave(directory);
    if (::testing::Test::HasFailure()) return;
    if (c.signal != 0) {
      pty->SendSignal(c.signal);
    } else {
      pty->Send(e2e::keys::kCtrlC);
    }
    const auto status = pty->WaitForExit(kScreenTimeout);
    ASSERT_TRUE(status.has_value());
    EXPECT_FALSE(status->signalled);
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(EndShown(*pty), AppgenEnd::kSaved) << pty->ScreenText();
    EXPECT_EQ(directory.Names(), std::set<std::string>{"Nyx.VLK"});
    EXPECT_EQ(CrLfLines(ReadWhole(directory.Path() / "Nyx.VLK")).size(), 71u);
    EXPECT_EQ(TerminalLeftOver(*pty), "");
  }
}

// SIGKILL cannot be caught: the temporary file of the save stays. The next
// save of that name removes it.
TEST(AppgenKilledDuringTheSave, TheNextSaveRemovesTheTemporaryFileLeft) {
  ScratchDirectory directory;
  {
    auto pty = StartSlowSave(directory);
    if (HasFailure()) return;
    pty->SendSignal(SIGKILL);
    const auto status = pty->WaitForExit(kScreenTimeout);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->signalled);
    ASSERT_TRUE(HasTemporaryFile(directory)) << "nothing left to clean up";
  }
  auto pty = StartAppgen(directory.Path());
  ToTheMenu(*pty, "Nyx");
  if (HasFatalFailure()) return;
  pty->Send(QuitAndSaveKeys());
  ASSERT_TRUE(pty->WaitForExit(kScreenTimeout).has_value());
  EXPECT_EQ(EndShown(*pty), AppgenEnd::kSaved) << pty->ScreenText();
  EXPECT_EQ(directory.Names(), std::set<std::string>{"Nyx.VLK"});
}

// Suspended in a form and resized in the menu, the applicant still saves
// every answer typed.
TEST_F(AppgenSignals, SuspendAndResizesLoseNoAnswer) {
  ASSERT_TRUE(WaitForTitle(*pty_)) << pty_->ScreenText();
  pty_->Send("x");
  ASSERT_TRUE(WaitForPersonalForm(*pty_)) << pty_->ScreenText();
  pty_->Send("Ny");
  SuspendAndResume();
  pty_->Send("x\rAnn ");
  ResizeBurst();
  pty_->Send("Smith\r");
  for (int i = 0; i < 7; ++i) pty_->Send("\r");
  ASSERT_TRUE(pty_->WaitForText("ACiD", kScreenTimeout)) << pty_->ScreenText();
  for (int i = 0; i < 9; ++i) pty_->Send("\r");
  ASSERT_TRUE(WaitForMenu(*pty_)) << pty_->ScreenText();
  ResizeBurst();
  pty_->Send(QuitAndSaveKeys());
  ASSERT_TRUE(pty_->WaitForText("Application Saved!", kScreenTimeout)) << pty_->ScreenText();
  const auto status = pty_->WaitForExit(kScreenTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(TerminalLeftOver(*pty_), "");
  const auto lines = CrLfLines(ReadWhole(directory_.Path() / "Nyx.VLK"));
  ASSERT_EQ(lines.size(), 71u);
  EXPECT_EQ(lines[2], "Handle: Nyx");
  EXPECT_EQ(lines[3], "Real Name: Ann Smith");
}

}  // namespace
}  // namespace velko::release
