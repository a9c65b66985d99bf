// Plays the real loader once in a pseudo-terminal and prints how it kept to
// its designed timeline, how much processor it used, and how many bytes it
// sent to the terminal for the cells that changed between frames.
//
// The timeline event by event: the pty's output is replayed through
// libvterm read by read (the renderer writes each frame whole, so a read
// holds one or more whole frames, the terminal showing the last), each at
// the time it was read,
// and each event of the designed timeline (every landing of a flight, every
// bounce step, the final screen; see intro_timeline.h) is found in the first
// frame that shows it or a later one. Its lateness is that time after the
// first output, less its moment on the headless machine's virtual clock
// after the intro's start. A frame whose screen, or whose credit row, is
// none of those the design shows between two operations is torn.
//
//   loader_pty_benchmark [path-to-loader]
#include <sys/resource.h>
#include <vterm.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "benchmarks/figure.h"
#include "benchmarks/intro_timeline.h"
#include "tests/support/pty_harness.h"
#include "tests/support/vterm_screen.h"

namespace {

using velko::e2e::Milliseconds;

// The intro's timeline: 131,032 write pairs at 50 us, five pauses of a
// second, 69 tones of a tick and 1,470 of 0.15 tick, a tick being 1/18.2 s.
constexpr double kDesignedSeconds = 131032 * 50e-6 + 5.0 + (69 * 1.0 + 1470 * 0.15) / 18.2;

struct CellState {
  uint32_t character = 0;
  uint32_t foreground = 0;
  uint32_t background = 0;
  bool operator==(const CellState&) const = default;
};
using ScreenState = std::array<CellState, 80 * 25>;

ScreenState Capture(const velko::test::VtermScreen& screen) {
  ScreenState state;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const VTermScreenCell cell = screen.Cell(column, row);
      CellState& s = state[row * 80 + column];
      s.character = cell.chars[0] == 0 ? ' ' : cell.chars[0];
      s.foreground = screen.Rgb(cell.fg);
      s.background = screen.Rgb(cell.bg);
    }
  }
  return state;
}

struct FrameFigures {
  size_t frames = 0;
  size_t changedCells = 0;
};

// Replays the output read by read (a read holds one or more whole frames)
// and counts the cells each read changed on a terminal.
FrameFigures CountChangedCells(const velko::e2e::PtyHarness& pty) {
  velko::test::VtermScreen screen(80, 25);
  FrameFigures figures;
  ScreenState before = Capture(screen);
  size_t at = 0;
  for (const velko::e2e::PtyHarness::Arrival& arrival : pty.Arrivals()) {
    screen.Feed(std::string_view(pty.Output()).substr(at, arrival.end - at));
    at = arrival.end;
    const ScreenState after = Capture(screen);
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i) changed += !(after[i] == before[i]);
    if (changed > 0) ++figures.frames;
    figures.changedCells += changed;
    before = after;
  }
  return figures;
}

velko::bench::ScreenKeys Keys(const velko::test::VtermScreen& screen) {
  velko::bench::ScreenKeys keys;
  for (int row = 0; row < velko::bench::kTimelineRows; ++row) {
    for (int column = 0; column < velko::bench::kTimelineColumns; ++column) {
      const VTermScreenCell cell = screen.Cell(column, row);
      keys[row * velko::bench::kTimelineColumns + column] =
          velko::bench::CellKey(cell.chars[0], screen.Rgb(cell.fg));
    }
  }
  return keys;
}

// Replays the output read by read against the designed timeline.
void ReplayTimeline(const velko::e2e::PtyHarness& pty, velko::bench::TimelineReplay& replay) {
  const std::string& output = pty.Output();
  const auto& arrivals = pty.Arrivals();
  if (arrivals.empty()) return;
  const auto origin = arrivals.front().at;
  velko::test::VtermScreen screen(80, 25);
  size_t at = 0;
  for (const velko::e2e::PtyHarness::Arrival& arrival : arrivals) {
    screen.Feed(std::string_view(output).substr(at, arrival.end - at));
    at = arrival.end;
    replay.See(Keys(screen),
               std::chrono::duration<double, std::micro>(arrival.at - origin).count());
  }
}

double CpuSeconds(const rusage& usage) {
  return double(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6 +
         double(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const velko::bench::DesignedTimeline designed = velko::bench::PlayDesignedTimeline();
  if (designed.matcherDisagreements != 0) {
    std::printf("the matcher places %zu of %zu designed events off their moment\n",
                designed.matcherDisagreements, designed.events.size());
    return 1;
  }
  std::printf(
      "designed timeline: %zu events (%zu landings that change no cell and %zu whose cells"
      " showed the same glyphs earlier left out)\n",
      designed.events.size(), designed.unseenLandings, designed.ambiguousLandings);
  velko::e2e::PtyOptions options;
  options.argv = {argc > 1 ? argv[1] : LOADER_PATH};
  options.env = {"COLORTERM=truecolor", "TERM=xterm-256color"};

  const auto start = std::chrono::steady_clock::now();
  velko::e2e::PtyHarness pty(options);
  const auto status = pty.WaitForExit(Milliseconds(120000));
  const auto end = std::chrono::steady_clock::now();
  if (!status || status->signalled || status->code != 0) {
    std::printf("the loader did not end normally\n");
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);

  const double wall = std::chrono::duration<double>(end - start).count();
  const double cpu = CpuSeconds(usage);
  const FrameFigures frames = CountChangedCells(pty);
  const size_t bytes = pty.Output().size();

  std::printf("loader in a pty, one run\n");
  std::printf("  wall time        %8.3f s\n", wall);
  std::printf("  designed time    %8.3f s\n", kDesignedSeconds);
  std::printf("  wall / designed  %8.4f  (%+.2f%%)\n", wall / kDesignedSeconds,
              (wall / kDesignedSeconds - 1) * 100);
  std::printf("  CPU time         %8.3f s  (%.2f%% of wall; user %.3f s, system %.3f s)\n", cpu,
              cpu / wall * 100, usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6,
              usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6);
  std::printf("  bytes sent       %8zu\n", bytes);
  std::printf("  frames           %8zu  (%.0f per second)\n", frames.frames, frames.frames / wall);
  std::printf("  cells changed    %8zu  (between frames, summed)\n", frames.changedCells);
  std::printf("  bytes per cell   %8.2f\n",
              frames.changedCells ? double(bytes) / double(frames.changedCells) : 0.0);

  velko::bench::TimelineReplay replay(designed);
  ReplayTimeline(pty, replay);
  replay.Report("terminal", "after the first output");
  return 0;
}
