// The loader whose sound hangs: a stand-in sound server (a socket of the
// test's, named by PULSE_SERVER) that stops answering or reading at one
// step, or, without a server, a stand-in for ALSA's library (found first
// through LD_LIBRARY_PATH) that never comes back from one call, as real
// ones have (a lock left held by a killed process). The intro still plays,
// and every end comes at once: its own end, Ctrl-C's signal, a termination
// and a hang-up, with the terminal put back. All the runs of the table play
// at the same time, so the whole table takes one intro's time.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fake_sound_server.h"
#include "tests/support/pty_harness.h"
#include "tests/support/scratch_directory.h"

namespace velko::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// An end must come within this: a functional bound, far above what an end
// takes (the benchmarks time it).
constexpr Milliseconds kEndBound(2000);

struct HangCase {
  const char* library;  // "server": a sound server is named; "alsa": none is
  const char* hang;     // where it hangs: the server's step, or the library's call
  int signal;           // 0: the intro's own end
};

struct ServerHang {
  const char* name;
  test::FakeSoundServer::Hang hang;
};
constexpr ServerHang kServerHangs[] = {
    {"auth", test::FakeSoundServer::Hang::kAuth},
    {"create", test::FakeSoundServer::Hang::kCreate},
    {"reading", test::FakeSoundServer::Hang::kReading},
    {"drain", test::FakeSoundServer::Hang::kDrain},
};

std::string EndName(int signal) {
  switch (signal) {
    case 0:
      return "the intro's end";
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
  }
  return "signal " + std::to_string(signal);
}

std::vector<HangCase> Table() {
  std::vector<HangCase> table;
  for (const ServerHang& hang : kServerHangs) {
    for (int signal : {0, SIGINT, SIGTERM, SIGHUP}) table.push_back({"server", hang.name, signal});
  }
  for (const char* hang : {"initialise", "open", "write", "close"}) {
    for (int signal : {0, SIGTERM}) table.push_back({"alsa", hang, signal});
  }
  return table;
}

struct Outcome {
  std::string failure;  // empty: the end came in time, as it should
  double endMilliseconds = 0;
};

class HangRun {
 public:
  HangRun(const HangCase& hangCase, const std::filesystem::path& directory)
      : case_(hangCase),
        mark_(directory / (std::string(hangCase.library) + "-" + hangCase.hang + "-" +
                           std::to_string(hangCase.signal))) {
    PtyOptions options;
    options.argv = {LOADER_PATH};
    // ALSA's stand-in is found first in either case, so that a server
    // given up falls back to it, never to a real device.
    options.env = {"TERM=xterm-256color", "COLORTERM=truecolor",
                   std::string("LD_LIBRARY_PATH=") + HANGING_LIBRARY_DIRECTORY};
    if (std::string(hangCase.library) == "server") {
      test::FakeSoundServer::Options server;
      server.socketPath = mark_.string() + ".socket";
      server.hangMark = mark_.string();
      for (const ServerHang& hang : kServerHangs) {
        if (std::string(hang.name) == hangCase.hang) server.hang = hang.hang;
      }
      server_ = std::make_unique<test::FakeSoundServer>(server);
      options.env.push_back("PULSE_SERVER=unix:" + server.socketPath);
      options.unsetEnv = {"VELKO_HANG"};
    } else {
      options.env.push_back(std::string("VELKO_HANG=") + hangCase.hang);
      options.env.push_back("VELKO_HANG_MARK=" + mark_.string());
      options.unsetEnv = {"PULSE_SERVER", "XDG_RUNTIME_DIR"};
    }
    options.workingDirectory = directory.string();
    pty_ = std::make_unique<PtyHarness>(options);
  }

  // On a thread of its own: waits for the hang, ends the program, times it.
  void Run() {
    if (!pty_->WaitUntil([&] { return std::filesystem::exists(mark_); }, Milliseconds(40000))) {
      outcome_.failure = "the hang never came";
      return;
    }
    if (case_.signal == 0) {
      if (!pty_->WaitForText("By Quo of VELKO", Milliseconds(60000))) {
        outcome_.failure = "the closing lines never came";
        return;
      }
    } else {
      pty_->SendSignal(case_.signal);
    }
    const Clock::time_point from = Clock::now();
    const auto status = pty_->WaitForExit(kEndBound);
    outcome_.endMilliseconds =
        std::chrono::duration<double, std::milli>(Clock::now() - from).count();
    if (!status) {
      outcome_.failure = "still running after " + std::to_string(kEndBound.count()) + " ms";
      return;
    }
    const int expectedCode = case_.signal == 0 ? 0 : 255;
    if (status->signalled || status->code != expectedCode) {
      outcome_.failure = status->signalled ? "killed by signal " + std::to_string(status->signal)
                                           : "exit code " + std::to_string(status->code);
    } else if (const std::string termios =
                   PtyHarness::CompareTermios(pty_->TermiosBefore(), pty_->TermiosNow());
               !termios.empty()) {
      outcome_.failure = "terminal not put back: " + termios;
    }
  }

  const HangCase& Case() const { return case_; }
  const Outcome& Result() const { return outcome_; }

 private:
  HangCase case_;
  std::filesystem::path mark_;
  std::unique_ptr<test::FakeSoundServer> server_;  // outlives the program (declared first)
  std::unique_ptr<PtyHarness> pty_;
  Outcome outcome_;
};

TEST(HangingSoundLibrary, EveryEndComesAtOnceWhereverTheLibraryHangs) {
  const test::ScratchDirectory directory("hang");
  // Every program is started here, on one thread; each run is then waited
  // for on a thread of its own.
  std::vector<std::unique_ptr<HangRun>> runs;
  for (const HangCase& hangCase : Table()) {
    runs.push_back(std::make_unique<HangRun>(hangCase, directory.Path()));
  }
  std::vector<std::thread> threads;
  for (auto& run : runs) threads.emplace_back([&run] { run->Run(); });
  for (std::thread& thread : threads) thread.join();
  for (const auto& run : runs) {
    const HangCase& c = run->Case();
    EXPECT_EQ(run->Result().failure, "")
        << c.library << ", hanging at " << c.hang << ", " << EndName(c.signal);
    std::cout << c.library << ", hanging at " << c.hang << ", " << EndName(c.signal) << ": ended "
              << run->Result().endMilliseconds << " ms after\n";
  }
}

}  // namespace
}  // namespace velko::e2e
