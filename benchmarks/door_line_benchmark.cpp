// appgen as a DOOR32.SYS door on a caller's line of a given rate: a typical
// application (the title read for a few seconds, the personal and
// affiliations forms, the artist's form, "Quit And Save") typed a key at a
// time, as a person types, each screen waited for before typing into it.
// The door is told the rate (--baud) and paces itself; between it and the
// caller a relay plays the line itself, passing the door's bytes on no
// faster than the rate (10 bits a byte: start, 8 data, stop), as a modem
// would. For each rate it prints the bytes the caller received, the seconds
// those bytes take on the line, the run's length, and how long a key's echo
// took to arrive whole (in the forms and the menu; the Enter that opens a
// form waits for the whole picture, and a key typed while a form is still
// being drawn waits for the rest of it).
//
//   door_line_benchmark [BPS...]    (default: 0 33600 9600 2400; 0: unpaced)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks/door_caller_line.h"
#include "benchmarks/figure.h"
#include "tests/door/door_rig.h"

namespace {

using namespace velko::bench;

using velko::door_test::Child;
using velko::door_test::Listener;
using velko::door_test::ScratchDirectory;
using velko::door_test::SocketCaller;
using velko::e2e::Milliseconds;

constexpr Milliseconds kTimeout{300000};
// A brisk typist: five keys a second.
constexpr Milliseconds kKeyGap{200};
// The line quiet this long after a key: its echo is complete.
constexpr Milliseconds kQuiet{40};
// How long the caller reads the title before pressing a key.
constexpr Milliseconds kTitleReading{3000};

struct Figures {
  bool complete = false;
  size_t bytes = 0;
  size_t titleBytes = 0;       // the first picture, whole
  size_t titleWaitBytes = 0;   // while the caller read the title
  double runSeconds = 0;       // connect to "Application Saved!"
  std::vector<double> echoes;  // key to the last byte of its echo, in the forms
  int keysWithoutEcho = 0;
};

Figures Run(uint32_t bitsPerSecond) {
  Figures figures;
  velko::test::ScratchDirectory scratch;
  velko::test::ScratchDirectory saves;
  Listener listener;
  const int doorSide = Connect(listener.Port());
  const int socket = listener.Accept(Milliseconds{5000});
  int pair[2];
  if (doorSide < 0 || socket < 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    return figures;
  }
  fcntl(doorSide, F_SETFL, O_NONBLOCK);
  fcntl(pair[0], F_SETFL, O_NONBLOCK);
  Line line(doorSide, pair[0], bitsPerSecond);
  const int fd = pair[1];
  const auto dropFile = scratch / "DOOR32.SYS";
  velko::door_test::WriteDropFile(dropFile, socket, "Nyx");
  Child::Setup setup;
  setup.argv = {APPGEN_PATH,
                "--dropfile",
                dropFile.string(),
                "--save-dir",
                saves.Path().string(),
                "--baud",
                std::to_string(bitsPerSecond)};
  setup.inherited = socket;
  setup.errorFile = (scratch / "errors").string();
  const auto start = Clock::now();
  Child door(setup);
  close(socket);
  SocketCaller caller(fd);
  if (!caller.WaitUntil([&] { return !caller.RowText(24).empty(); }, kTimeout)) return figures;
  figures.titleBytes = caller.Received().size();
  std::this_thread::sleep_for(kTitleReading);
  caller.WaitUntil([] { return false; }, Milliseconds{0});
  figures.titleWaitBytes = caller.Received().size() - figures.titleBytes;
  const std::vector<Step> steps = TypicalApplication();
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    // Echoes are timed in the forms and the menu: not at the title, and not
    // on the way to "Quit And Save", whose Enter ends the connection.
    const bool timed = i > 0 && i + 1 < steps.size();
    for (const std::string& key : step.keys) {
      const std::optional<double> echo = TypeKey(caller, key, timed, kQuiet, kKeyGap, kTimeout);
      if (echo) {
        figures.echoes.push_back(*echo);
      } else if (timed) {
        ++figures.keysWithoutEcho;
      }
    }
    if (!caller.WaitForText(step.screen, kTimeout)) return figures;
  }
  figures.runSeconds = Seconds(Clock::now() - start);
  caller.WaitForClose(Milliseconds{10000});
  door.Wait(Milliseconds{10000});
  figures.bytes = caller.Received().size();
  figures.complete = saves.Names().size() == 1;
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<uint32_t> rates;
  for (int i = 1; i < argc; ++i) rates.push_back(static_cast<uint32_t>(std::atol(argv[i])));
  if (rates.empty()) rates = {0, 33600, 9600, 2400};
  std::printf(
      "appgen as a door, a typical application typed at %lld ms a key, the title read "
      "for %lld s\n",
      static_cast<long long>(kKeyGap.count()),
      static_cast<long long>(kTitleReading.count() / 1000));
  std::printf("%8s %8s %10s %10s %10s %9s %9s %9s %9s\n", "bps", "bytes", "title", "title-wait",
              "line s", "run s", "echo p50", "echo p95", "echo max");
  int status = 0;
  for (const uint32_t rate : rates) {
    const Figures f = Run(rate);
    if (!f.complete) {
      std::printf("%8u the run did not complete\n", rate);
      status = 1;
      continue;
    }
    char line[16] = "-";
    if (rate != 0) std::snprintf(line, sizeof line, "%.1f", f.bytes * 10.0 / rate);
    std::printf("%8u %8zu %10zu %10zu %10s %9.1f %7.0fms %7.0fms %7.0fms", rate, f.bytes,
                f.titleBytes, f.titleWaitBytes, line, f.runSeconds, Percentile(f.echoes, 0.5),
                Percentile(f.echoes, 0.95), Percentile(f.echoes, 1.0));
    if (f.keysWithoutEcho > 0) std::printf("  (%d keys without echo)", f.keysWithoutEcho);
    std::printf("\n");
    const std::string at = "_" + std::to_string(rate);
    velko::bench::PrintFigure(("door.bytes" + at).c_str(), static_cast<double>(f.bytes));
    velko::bench::PrintFigure(("door.run_seconds" + at).c_str(), f.runSeconds);
    velko::bench::PrintFigure(("door.echo_p50_ms" + at).c_str(), Percentile(f.echoes, 0.5));
    velko::bench::PrintFigure(("door.echo_p95_ms" + at).c_str(), Percentile(f.echoes, 0.95));
  }
  return status;
}
