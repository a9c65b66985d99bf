// How long the real loader takes to end when its terminal has stopped
// reading (a stalled connection): the intro runs in a pseudo-terminal whose
// queue towards the terminal is full and whose reader stays away for 4 s,
// then a signal comes. Printed per signal: the time from the
// signal to the process's end (slowest of the runs), and whether the
// terminal was put back once it read again. For comparison the same with a
// terminal that keeps reading.
//
//   stalled_terminal_benchmark [runs]     (1 unless told; make bench repeats it)
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "benchmarks/figure.h"
#include "tests/release/terminal_checks.h"
#include "tests/support/pty_harness.h"

namespace {

using velko::e2e::Milliseconds;
using velko::e2e::PtyHarness;
using velko::e2e::PtyOptions;

struct Run {
  bool ended = false;
  long milliseconds = 0;
  bool restored = false;
};

Run OneRun(int signal, bool readerAway) {
  velko::release::ScratchDirectory directory;
  PtyOptions options;
  options.argv = {LOADER_PATH};
  options.env = {"COLORTERM=truecolor", "TERM=xterm-256color", "LC_ALL=C.UTF-8"};
  options.workingDirectory = directory.Path().string();
  PtyHarness pty(options);
  Run run;
  if (!pty.WaitForText("VELKO", Milliseconds(10000))) return run;
  pty.Pump(Milliseconds(500));
  if (readerAway) {
    pty.FillTerminalQueue();
    std::this_thread::sleep_for(Milliseconds(4000));
  }
  const auto sent = std::chrono::steady_clock::now();
  pty.SendSignal(signal);
  const auto status = readerAway ? pty.WaitForExitNotReading(Milliseconds(10000))
                                 : pty.WaitForExit(Milliseconds(10000));
  const auto took = std::chrono::steady_clock::now() - sent;
  if (!status) return run;
  run.ended = true;
  run.milliseconds = std::chrono::duration_cast<Milliseconds>(took).count();
  pty.Pump(Milliseconds(300));  // the terminal comes back and reads
  run.restored = velko::release::TerminalLeftOver(pty).empty();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  struct Case {
    const char* key;
    const char* what;
    int signal;
    bool readerAway;
  };
  const Case cases[] = {
      {"stalled.sigsegv_ms", "SIGSEGV, terminal away", SIGSEGV, true},
      {"stalled.sigabrt_ms", "SIGABRT, terminal away", SIGABRT, true},
      {"stalled.sigterm_ms", "SIGTERM, terminal away", SIGTERM, true},
      {"reading.sigsegv_ms", "SIGSEGV, terminal reading", SIGSEGV, false},
      {"reading.sigterm_ms", "SIGTERM, terminal reading", SIGTERM, false},
  };
  std::printf("loader: signal to end, %d runs each\n", runs);
  for (const Case& c : cases) {
    long slowest = 0;
    int ended = 0;
    int restored = 0;
    std::string times;
    for (int i = 0; i < runs; ++i) {
      const Run run = OneRun(c.signal, c.readerAway);
      if (!run.ended) {
        times += " hung";
        continue;
      }
      ++ended;
      restored += run.restored ? 1 : 0;
      slowest = std::max(slowest, run.milliseconds);
      times += " " + std::to_string(run.milliseconds);
    }
    std::printf("  %-28s ms:%-20s ended %d/%d, terminal put back %d/%d\n", c.what, times.c_str(),
                ended, runs, restored, runs);
    if (ended == runs) velko::bench::PrintFigure(c.key, static_cast<double>(slowest));
    const std::string restoredKey = std::string(c.key) + "_restored";
    velko::bench::PrintFigure(restoredKey.c_str(), restored == runs ? 1 : 0);
  }
  return 0;
}
