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

#include "benchmarks/figure.h"
#include "tests/door/door_rig.h"

namespace {

using Clock = std::chrono::steady_clock;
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

// One screen's keys, each sent on its own, and the text that shows the next
// screen has come.
struct Step {
  std::vector<std::string> keys;
  const char* screen;
};

void AddText(std::vector<std::string>& keys, const std::string& text) {
  for (const char c : text) keys.emplace_back(1, c);
}

void AddRepeated(std::vector<std::string>& keys, const std::string& key, int count) {
  for (int i = 0; i < count; ++i) keys.push_back(key);
}

std::vector<Step> TypicalApplication() {
  std::vector<Step> steps;
  steps.push_back({{"x"}, "Real Name"});
  Step personal{{}, "ACiD"};
  AddText(personal.keys, "Nyx\rAnn Smith\r555-0134\r555-0199\rRome\rLZ\rnone\r");
  AddText(personal.keys, "Long time reader\rFirst time writer\r");
  steps.push_back(personal);
  Step affiliations{{}, "Quit And Save"};
  AddText(affiliations.keys, "old crew\r");
  AddRepeated(affiliations.keys, "\r", 8);
  steps.push_back(affiliations);
  steps.push_back({{"\x1b[B", "\r"}, "# Per Month"});
  Step artist{{}, "Quit And Save"};
  AddText(artist.keys, "Paint Program\r5 years\r3\r9\r\r");
  artist.keys.push_back("\x1b[C");
  AddText(artist.keys, "\r\rLove ANSI\rAnd the scene\r");
  steps.push_back(artist);
  Step save{{}, "Application Saved!"};
  AddRepeated(save.keys, "\x1b[B", 5);
  save.keys.push_back("\r");
  steps.push_back(save);
  return steps;
}

int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The caller's line: the door's bytes from one socket to the other at the
// line's rate, the caller's keys back at once (a few bytes).
class Line {
 public:
  Line(int doorSide, int callerSide, uint32_t bitsPerSecond)
      : doorSide_(doorSide), callerSide_(callerSide), bitsPerSecond_(bitsPerSecond) {
    thread_ = std::thread([this] { Carry(); });
  }
  ~Line() {
    stop_ = true;
    thread_.join();
    close(doorSide_);
    close(callerSide_);
  }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

 private:
  // Reads what is there into buffer; false at the end.
  static bool Take(int from, std::string& buffer) {
    char bytes[4096];
    const ssize_t n = read(from, bytes, sizeof bytes);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
    if (n > 0) buffer.append(bytes, static_cast<size_t>(n));
    return true;
  }

  static void Flush(int to, std::string& buffer, size_t most) {
    const size_t count = std::min(most, buffer.size());
    if (count == 0) return;
    const ssize_t n = send(to, buffer.data(), count, MSG_NOSIGNAL);
    if (n > 0) buffer.erase(0, static_cast<size_t>(n));
  }

  void Carry() {
    std::string down;  // door to caller
    std::string up;    // caller to door
    bool open = true;
    double allowance = 0;
    auto last = Clock::now();
    while (!stop_ && (open || !down.empty())) {
      pollfd fds[2] = {{doorSide_, POLLIN, 0}, {callerSide_, POLLIN, 0}};
      poll(fds, 2, 2);
      if (open && (fds[0].revents & (POLLIN | POLLHUP))) open = Take(doorSide_, down);
      if (fds[1].revents & (POLLIN | POLLHUP)) {
        if (!Take(callerSide_, up)) break;
      }
      Flush(doorSide_, up, up.size());
      const auto now = Clock::now();
      if (bitsPerSecond_ == 0) {
        Flush(callerSide_, down, down.size());
      } else {
        allowance += Seconds(now - last) * bitsPerSecond_ / 10.0;
        // An idle line saves no time up for later.
        if (down.empty()) allowance = std::min(allowance, 1.0);
        const size_t most = static_cast<size_t>(allowance);
        const size_t before = down.size();
        Flush(callerSide_, down, most);
        allowance -= static_cast<double>(before - down.size());
      }
      last = now;
    }
    // The door is gone and all it sent has arrived: the caller's end closes.
    shutdown(callerSide_, SHUT_RDWR);
  }

  static double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

  int doorSide_;
  int callerSide_;
  uint32_t bitsPerSecond_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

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
      const size_t before = caller.Received().size();
      const auto sent = Clock::now();
      caller.Send(key);
      if (timed) {
        // The echo is complete when the line has been quiet for a while
        // after its last byte (at 2400 bps a byte takes 4 ms).
        size_t seen = before;
        auto lastByte = sent;
        const bool echoed = caller.WaitUntil(
            [&] {
              const auto now = Clock::now();
              if (caller.Received().size() != seen) {
                seen = caller.Received().size();
                lastByte = now;
              }
              return seen > before && now - lastByte >= kQuiet;
            },
            kTimeout);
        if (echoed) {
          figures.echoes.push_back(Seconds(lastByte - sent) * 1000);
        } else {
          ++figures.keysWithoutEcho;
        }
      }
      const auto next = sent + kKeyGap;
      if (Clock::now() < next) caller.WaitUntil([&] { return Clock::now() >= next; }, kKeyGap);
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
