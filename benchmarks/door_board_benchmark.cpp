// A board's load: 100 callers at once on one board (socat serving appgen as
// a stdio telnet door on a loopback port, a door for each caller), each on a
// line of 9600 bps (the door told the rate, a relay playing the line),
// typing the typical application at five keys a second under a handle of
// its own; a tenth of them, picked at random, hang up at a random key. It
// checks that every caller who finished has the whole application saved
// under its own name, that nothing partial is left, and that no door
// process is left once the board is quiet; it measures each key's echo
// (key to the last byte of its echo) over every caller, the CPU time of the
// board's processes per caller (the doors with the socat processes that
// relay them), and the largest resident memory of any of them.
//
//   door_board_benchmark [CALLERS]    (default 100)
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks/door_caller_line.h"
#include "benchmarks/figure.h"
#include "tests/door/door_rig.h"

namespace {

using namespace velko::bench;

// A caller's handle, and the name its application is saved under.
std::string Handle(int caller) {
  char handle[16];
  std::snprintf(handle, sizeof handle, "C%03d", caller % 1000);
  return handle;
}
using velko::door_test::ReadWhole;
using velko::door_test::SocketCaller;
using velko::e2e::Milliseconds;

constexpr uint32_t kBitsPerSecond = 9600;
constexpr Milliseconds kTimeout{120000};
constexpr Milliseconds kKeyGap{200};  // five keys a second
constexpr Milliseconds kQuiet{40};    // the line quiet this long: the echo is whole

struct CallerResult {
  bool finished = false;  // "Application Saved!" seen
  std::vector<double> echoes;
};

// One caller: connects, types, and hangs up at key hangUpAt (-1: never).
CallerResult Call(int port, const std::string& handle, int hangUpAt, unsigned seed) {
  CallerResult result;
  const int lineEnd = Connect(port);
  int pair[2];
  if (lineEnd < 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return result;
  fcntl(lineEnd, F_SETFL, O_NONBLOCK);
  fcntl(pair[0], F_SETFL, O_NONBLOCK);
  Line line(lineEnd, pair[0], kBitsPerSecond);
  SocketCaller caller(pair[1]);
  if (!caller.WaitUntil([&] { return !caller.RowText(24).empty(); }, kTimeout)) return result;
  // Callers read the title for one to three seconds, so that their keys do
  // not all fall at the same moments.
  std::mt19937 random(seed);
  const Milliseconds reading(std::uniform_int_distribution<int>(1000, 3000)(random));
  caller.WaitUntil([] { return false; }, reading);
  int keyNumber = 0;
  const std::vector<Step> steps = TypicalApplication(handle);
  for (size_t i = 0; i < steps.size(); ++i) {
    const bool timed = i > 0 && i + 1 < steps.size();
    for (const std::string& key : steps[i].keys) {
      if (keyNumber++ == hangUpAt) {
        caller.HangUp(random() % 2 == 0);
        return result;
      }
      const std::optional<double> echo = TypeKey(caller, key, timed, kQuiet, kKeyGap, kTimeout);
      if (echo) result.echoes.push_back(*echo);
    }
    if (!caller.WaitForText(steps[i].screen, kTimeout)) return result;
  }
  result.finished = true;
  caller.WaitForClose(Milliseconds{10000});
  return result;
}

// The processes whose command line names the directory (the board's doors).
int ProcessesNaming(const std::string& directory) {
  int count = 0;
  DIR* proc = opendir("/proc");
  while (const dirent* entry = proc ? readdir(proc) : nullptr) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::string commandLine = ReadWhole(std::string("/proc/") + entry->d_name + "/cmdline");
    for (char& c : commandLine) {
      if (c == '\0') c = ' ';
    }
    if (commandLine.find(directory) != std::string::npos &&
        commandLine.find("socat") == std::string::npos) {
      ++count;
    }
  }
  if (proc) closedir(proc);
  return count;
}

// Which callers hang up, and at which key: a tenth of them, somewhere
// before "Quit And Save" (the typical application has 88 keys); -1: never.
std::vector<int> HangUps(int callers, std::mt19937& random) {
  std::vector<int> hangUpAt(static_cast<size_t>(callers), -1);
  for (int i = 0; i < callers / 10; ++i) {
    hangUpAt[random() % hangUpAt.size()] = std::uniform_int_distribution<int>(0, 80)(random);
  }
  return hangUpAt;
}

// Every caller at once, each on a thread of its own.
std::vector<CallerResult> CallAtOnce(int port, const std::vector<int>& hangUpAt,
                                     std::random_device& seeds) {
  std::vector<CallerResult> results(hangUpAt.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < hangUpAt.size(); ++i) {
    const unsigned seed = seeds();
    threads.emplace_back([&, i, seed, name = Handle(static_cast<int>(i))] {
      results[i] = Call(port, name, hangUpAt[i], seed);
    });
  }
  for (std::thread& thread : threads) thread.join();
  return results;
}

// The door processes still running once the board has had 20 s to go
// quiet (those of hung-up callers end too).
int DoorsLeft(const std::string& savesPath) {
  const auto end = Clock::now() + Milliseconds{20000};
  while (ProcessesNaming(savesPath) > 0 && Clock::now() < end) {
    std::this_thread::sleep_for(Milliseconds{100});
  }
  return ProcessesNaming(savesPath);
}

// What the callers got and the files the board kept.
struct Tally {
  int finished = 0;
  int savedWhole = 0;
  int finishedNotSaved = 0;
  int partial = 0;  // a file not whole, or a temporary or stray one
  int hungUp = 0;
  std::vector<double> echoes;
};

Tally Count(const std::vector<CallerResult>& results, const std::vector<int>& hangUpAt,
            const velko::test::ScratchDirectory& saves) {
  Tally tally;
  const auto names = saves.Names();
  for (size_t i = 0; i < results.size(); ++i) {
    const CallerResult& r = results[i];
    tally.echoes.insert(tally.echoes.end(), r.echoes.begin(), r.echoes.end());
    if (hangUpAt[i] >= 0) ++tally.hungUp;
    if (r.finished) ++tally.finished;
    const std::string handle = Handle(static_cast<int>(i));
    const std::string name = handle + ".VLK";
    if (names.count(name) == 0) {
      if (r.finished) ++tally.finishedNotSaved;
      continue;
    }
    const std::string file = ReadWhole(saves / name);
    const bool whole = std::count(file.begin(), file.end(), '\n') == 71 && file.ends_with("\r\n") &&
                       file.find(handle) != std::string::npos;
    ++(whole ? tally.savedWhole : tally.partial);
  }
  for (const std::string& name : names) {
    if (!name.ends_with(".VLK") || name.size() != 8) ++tally.partial;
  }
  return tally;
}

}  // namespace

int main(int argc, char** argv) {
  const int callers = argc > 1 ? std::atoi(argv[1]) : 100;
  velko::test::ScratchDirectory scratch;
  velko::test::ScratchDirectory saves;
  const std::string savesPath = saves.Path().string();
  auto board = std::make_unique<velko::door_test::SocatBoard>(
      scratch,
      std::vector<std::string>{APPGEN_PATH, "--door", "--telnet", "--save-dir", savesPath, "--baud",
                               std::to_string(kBitsPerSecond), "--charset", "cp437"},
      true);
  std::random_device seeds;
  std::mt19937 random(seeds());
  const std::vector<int> hangUpAt = HangUps(callers, random);
  const auto start = Clock::now();
  const std::vector<CallerResult> results = CallAtOnce(board->Port(), hangUpAt, seeds);
  const double wall = Seconds(Clock::now() - start);
  const int left = DoorsLeft(savesPath);
  kill(board->Pid(), SIGTERM);
  board->Wait(Milliseconds{10000});
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const double cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                            (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  const Tally t = Count(results, hangUpAt, saves);

  std::printf("%d callers at %u bps, %d of them hanging up at a random key: %.1f s\n", callers,
              kBitsPerSecond, t.hungUp, wall);
  std::printf(
      "finished %d, saved whole %d, finished but not saved %d, partial or stray %d, "
      "door processes left %d\n",
      t.finished, t.savedWhole, t.finishedNotSaved, t.partial, left);
  std::printf("echo p50 %.0f ms, p95 %.0f ms, max %.0f ms over %zu keys\n",
              Percentile(t.echoes, 0.5), Percentile(t.echoes, 0.95), Percentile(t.echoes, 1.0),
              t.echoes.size());
  std::printf(
      "CPU of the board's processes %.2f s, %.0f ms a caller; largest resident memory "
      "%ld KiB\n",
      cpuSeconds, cpuSeconds * 1000 / callers, usage.ru_maxrss);
  PrintFigure("board.finished_not_saved", t.finishedNotSaved);
  PrintFigure("board.partial_files", t.partial);
  PrintFigure("board.processes_left", left);
  PrintFigure("board.saved_whole", t.savedWhole);
  PrintFigure("board.echo_p95_ms", Percentile(t.echoes, 0.95));
  PrintFigure("board.cpu_ms_per_caller", cpuSeconds * 1000 / callers);
  PrintFigure("board.peak_rss_kib", static_cast<double>(usage.ru_maxrss));
  return t.finishedNotSaved == 0 && t.partial == 0 && left == 0 ? 0 : 1;
}
