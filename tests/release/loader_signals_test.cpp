// The real loader in a pty, hit by signals at random moments of its three
// kinds of work: the flights (with the pauses between them), the falling
// tone sweep and the bouncing line. Whatever the moment, a termination
// signal is a break request: the intro stops with code 255 and the terminal
// as it was found; a fatal signal restores the terminal and then ends the
// process by that signal. Suspending and resizing on the way must change
// neither. The random moments come from a seed printed with every failure.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/release/terminal_checks.h"
#include "tests/support/pty_harness.h"

namespace velko::release {
namespace {

using e2e::Milliseconds;
using e2e::PtyHarness;
using e2e::PtyOptions;

enum class Phase { kFlights, kSweep, kBounce };
enum class Disturbance {
  kNone,
  kSuspendAndResume,
  kResizeBurst,
  // Started with SIGTERM, SIGINT and SIGWINCH blocked by its parent; then
  // a resize burst, which the intro must see.
  kInheritedBlockedMask,
  // The terminal stops reading for 4 s before the signal and stays away
  // until the intro has ended (a stalled connection).
  kReaderAway,
};

struct SignalCase {
  const char* name;
  Phase phase;
  int signal;
  Disturbance before = Disturbance::kNone;  // done in the phase before the signal
};

std::ostream& operator<<(std::ostream& out, const SignalCase& c) { return out << c.name; }

// The box's bottom edge, the last thing the flights draw: "╚", twenty "═", "╝".
std::string BoxBottom() {
  std::string row(25, ' ');
  row += "╚";
  for (int i = 0; i < 20; ++i) row += "═";
  return row + "╝";
}

std::string ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? "" : text.substr(close + 2, 1);
}

class LoaderSignals : public ::testing::TestWithParam<SignalCase> {
 protected:
  void SetUp() override {
    seed_ = std::random_device{}();
    random_.seed(seed_);
    PtyOptions options;
    options.argv = {LOADER_PATH};
    options.env = {"COLORTERM=truecolor", "TERM=xterm-256color", "LC_ALL=C.UTF-8"};
    options.workingDirectory = directory_.Path().string();
    if (GetParam().before == Disturbance::kInheritedBlockedMask) {
      options.blockedSignals = {SIGTERM, SIGINT, SIGWINCH};
    }
    pty_ = std::make_unique<PtyHarness>(options);
    ASSERT_TRUE(pty_->WaitForText("VELKO", Milliseconds(10000))) << pty_->ScreenText();
  }

  // A moment in [from, to) milliseconds.
  Milliseconds Moment(int from, int to) {
    return Milliseconds(std::uniform_int_distribution<int>(from, to - 1)(random_));
  }

  // Reads the screen for a while, as a terminal keeps reading.
  void Wait(Milliseconds time) { pty_->Pump(time); }

  bool WaitForSweep() {
    // The flights end with the box's bottom edge; the tones follow at once.
    return pty_->WaitUntil([&] { return pty_->RowText(15) == BoxBottom(); }, Milliseconds(30000));
  }
  bool WaitForBounce() { return pty_->WaitForText("Coded by Quo", Milliseconds(15000)); }

  void SuspendAndResume() {
    pty_->SendSignal(SIGTSTP);
    ASSERT_TRUE(
        pty_->WaitUntil([&] { return ProcessState(pty_->Pid()) == "T"; }, Milliseconds(3000)));
    Wait(Milliseconds(300));  // what it wrote before it stopped
    EXPECT_EQ(TerminalLeftOver(*pty_), "") << "while stopped";
    pty_->SendSignal(SIGCONT);
    ASSERT_TRUE(pty_->WaitUntil([&] { return (pty_->TermiosNow().c_lflag & ICANON) == 0; },
                                Milliseconds(3000)));
    EXPECT_TRUE(pty_->WaitForText("VELKO", Milliseconds(3000))) << "redrawn after resuming";
  }

  void ResizeBurst() {
    // Sizes in quick succession, some below 80x25; then a pause at one that
    // is too small, then back.
    const std::pair<int, int> sizes[] = {{100, 30}, {79, 25}, {80, 24}, {60, 20},
                                         {132, 50}, {80, 25}, {40, 10}, {81, 26}};
    for (const auto& [columns, rows] : sizes) {
      pty_->Resize(columns, rows);
      Wait(Milliseconds(15));
    }
    pty_->Resize(40, 10);
    EXPECT_TRUE(pty_->WaitForText("at least 80x25", Milliseconds(3000))) << pty_->ScreenText();
    pty_->Resize(80, 25);
    EXPECT_TRUE(pty_->WaitForText("VELKO", Milliseconds(3000))) << pty_->ScreenText();
  }

  void Disturb(Disturbance disturbance) {
    if (disturbance == Disturbance::kSuspendAndResume) SuspendAndResume();
    if (disturbance == Disturbance::kResizeBurst) ResizeBurst();
    if (disturbance == Disturbance::kInheritedBlockedMask) ResizeBurst();
  }

  // A random moment of the case's phase, with its disturbance on the way.
  void ReachTheMoment(const SignalCase& c) {
    switch (c.phase) {
      case Phase::kFlights:
        Disturb(c.before);
        Wait(Moment(100, 5000));
        break;
      case Phase::kSweep:
        Wait(Moment(0, 2000));
        Disturb(c.before);
        ASSERT_TRUE(WaitForSweep()) << pty_->ScreenText();
        Wait(Moment(0, 3500));  // the sweep lasts about 3.8 s
        break;
      case Phase::kBounce:
        ASSERT_TRUE(WaitForSweep()) << pty_->ScreenText();
        Disturb(c.before);
        ASSERT_TRUE(WaitForBounce()) << pty_->ScreenText();
        Wait(Moment(0, 4000));  // the bounce lasts about 12 s; its start is what matters
        break;
    }
  }

  unsigned seed_ = 0;
  std::mt19937 random_;
  ScratchDirectory directory_;
  std::unique_ptr<PtyHarness> pty_;
};

TEST_P(LoaderSignals, EndsAsPromisedWithTheTerminalRestored) {
  const SignalCase& c = GetParam();
  SCOPED_TRACE("seed " + std::to_string(seed_));
  ReachTheMoment(c);
  if (HasFatalFailure()) return;
  const bool readerAway = c.before == Disturbance::kReaderAway;
  // The connection's buffers are full, and stay so while the intro goes on.
  if (readerAway) {
    ASSERT_GT(pty_->FillTerminalQueue(), 0u);
    std::this_thread::sleep_for(Milliseconds(4000));
  }
  ASSERT_EQ(pty_->WaitForExitNotReading(Milliseconds(0)), std::nullopt)
      << "ended before the signal";
  const auto sent = std::chrono::steady_clock::now();
  pty_->SendSignal(c.signal);
  const auto status = readerAway ? pty_->WaitForExitNotReading(Milliseconds(10000))
                                 : pty_->WaitForExit(Milliseconds(10000));
  ASSERT_TRUE(status.has_value()) << "the signal did not end the intro";
  const auto took = std::chrono::steady_clock::now() - sent;
  const bool fatal = c.signal == SIGSEGV || c.signal == SIGABRT;
  // The end comes without waiting for the phase to finish, or for a
  // terminal that reads nothing to take the last pictures (the drains'
  // whole time would be six seconds): a break gives such a terminal a
  // second, a fatal signal far less. After the resizes the end also gives
  // half a second to the window's own size coming back, which this pty,
  // unlike an emulator, does not do on request. How soon it ends is
  // stalled_terminal_benchmark's figure; the sanitizers' exit checks add
  // about 0.4 s and a busy machine as much again, so the bounds here only
  // catch the waiting.
  EXPECT_LT(took, Milliseconds(readerAway && !fatal ? 4000 : 3000)) << "ended late";
  if (readerAway) {
    std::cout << "ended " << std::chrono::duration_cast<Milliseconds>(took).count()
              << " ms after the signal, the terminal away\n";
  }
  if (readerAway) pty_->Pump(Milliseconds(300));  // the terminal comes back
  if (fatal) {
    EXPECT_TRUE(status->signalled);
    EXPECT_EQ(status->signal, c.signal);
  } else {
    EXPECT_FALSE(status->signalled) << "killed by " << status->signal;
    EXPECT_EQ(status->code, 255);
  }
  // Even a terminal that stopped reading gets its settings, cursor and pen
  // back: the pictures it never read make room for the restoring bytes.
  EXPECT_EQ(TerminalLeftOver(*pty_), "");
  EXPECT_EQ(pty_->ErrorOutput(), "");
  EXPECT_TRUE(directory_.Names().empty()) << "the intro writes no file";
}

// Every termination signal during the flights; the sweep and the bounce get
// one each, after a suspension or a burst of resizes, and the bounce a fatal
// one. The later phases need most of the intro's 27.5 s of real time each:
// together they cost about two whole runs.
const SignalCase kCases[] = {
    {"SigintDuringFlights", Phase::kFlights, SIGINT},
    {"SigtermDuringFlights", Phase::kFlights, SIGTERM},
    {"SighupDuringFlights", Phase::kFlights, SIGHUP},
    {"SigquitDuringFlights", Phase::kFlights, SIGQUIT},
    {"SigtermDuringFlightsAfterSuspend", Phase::kFlights, SIGTERM, Disturbance::kSuspendAndResume},
    {"SigintDuringFlightsAfterResizes", Phase::kFlights, SIGINT, Disturbance::kResizeBurst},
    {"SigsegvDuringFlights", Phase::kFlights, SIGSEGV},
    {"SigsegvWhileTheTerminalReadsNothing", Phase::kFlights, SIGSEGV, Disturbance::kReaderAway},
    {"SigabrtWhileTheTerminalReadsNothing", Phase::kFlights, SIGABRT, Disturbance::kReaderAway},
    {"SigtermWhileTheTerminalReadsNothing", Phase::kFlights, SIGTERM, Disturbance::kReaderAway},
    {"SigtermAfterResizesWithSignalsBlockedByTheParent", Phase::kFlights, SIGTERM,
     Disturbance::kInheritedBlockedMask},
    {"SighupDuringSweepAfterSuspend", Phase::kSweep, SIGHUP, Disturbance::kSuspendAndResume},
    {"SigintDuringBounceAfterResizes", Phase::kBounce, SIGINT, Disturbance::kResizeBurst},
    {"SigabrtDuringBounce", Phase::kBounce, SIGABRT},
};

INSTANTIATE_TEST_SUITE_P(Moments, LoaderSignals, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velko::release
