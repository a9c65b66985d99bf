// appgen's processor time while it waits, with a real, paced sound device:
// 10 s at the title (its prompt animates) and 10 s at the first field of
// the form, all threads counted to the nanosecond (the scheduler's
// schedstat, not clock ticks). Run it with a sound server in reach (the
// PulseAudio null sink that tools/with-pulse-null-sink.sh starts); without
// one it says so and reports nothing.
//
//   idle_benchmark [appgen-path]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "benchmarks/figure.h"
#include "tests/support/pty_harness.h"
#include "tests/support/scratch_directory.h"

namespace {

using velko::bench::PrintFigure;
using velko::e2e::Milliseconds;

constexpr Milliseconds kIdle{10000};

// Processor time of a process's threads, the last figure seen of each: a
// thread that ends during the measurement keeps what it had used by the
// last look (the harness looks every few milliseconds).
class ThreadTimes {
 public:
  explicit ThreadTimes(pid_t pid) : pid_(pid) { Look(); }
  void Look() {
    const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      std::ifstream schedstat(task.path() / "schedstat");
      unsigned long long nanoseconds = 0;
      if (schedstat >> nanoseconds) lastSeen_[task.path().filename().string()] = nanoseconds;
    }
  }
  double Milliseconds() const {
    unsigned long long total = 0;
    for (const auto& [task, nanoseconds] : lastSeen_) total += nanoseconds;
    return static_cast<double>(total) / 1e6;
  }

 private:
  pid_t pid_;
  std::map<std::string, unsigned long long> lastSeen_;
};

double IdleMilliseconds(velko::e2e::PtyHarness& pty) {
  pty.Pump(Milliseconds(500));  // whatever the last step started has settled
  ThreadTimes times(pty.Pid());
  const double before = times.Milliseconds();
  pty.WaitUntil(
      [&] {
        times.Look();
        return false;
      },
      kIdle);
  times.Look();
  return times.Milliseconds() - before;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("PULSE_SERVER") == nullptr) {
    std::printf(
        "idle: no PulseAudio server given (PULSE_SERVER); run it through "
        "tools/with-pulse-null-sink.sh\n");
    return 1;
  }
  const velko::test::ScratchDirectory directory("idle-bench");
  velko::e2e::PtyOptions options;
  options.argv = {argc > 1 ? argv[1] : APPGEN_PATH};
  options.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
  options.workingDirectory = directory.String();
  int result = 1;
  {
    velko::e2e::PtyHarness pty(options);
    const Milliseconds wait(5000);
    if (pty.WaitUntil([&] { return !pty.RowText(24).empty(); }, wait)) {
      const double title = IdleMilliseconds(pty);
      pty.Send("x");
      if (pty.WaitForText("Real Name", wait)) {
        const double form = IdleMilliseconds(pty);
        std::printf(
            "appgen idle, 10 s each: at the title %.2f ms, at the form %.2f ms of "
            "processor time\n",
            title, form);
        PrintFigure("idle.title_ms_per_10s", title);
        PrintFigure("idle.form_ms_per_10s", form);
        result = 0;
      }
    }
    pty.Send("\x03");
    pty.WaitForExit(wait);
  }
  return result;
}
