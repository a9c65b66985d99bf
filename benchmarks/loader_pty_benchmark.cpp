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

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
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

using velko::bench::PrintFigure;
using velko::bench::TimelineEvent;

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

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * double(values.size() - 1) + 0.5)];
}

struct TimelineFigures {
  size_t frames = 0;
  size_t tornScreens = 0;
  size_t tornCreditRows = 0;
  size_t unseenEvents = 0;
  std::vector<double> lateness[3];  // ms, by event kind
  std::vector<double> all;
};

// Replays the output frame by frame against the designed timeline.
TimelineFigures MeasureTimeline(const velko::e2e::PtyHarness& pty,
                                const velko::bench::DesignedTimeline& designed) {
  TimelineFigures figures;
  const std::string& output = pty.Output();
  const auto& arrivals = pty.Arrivals();
  if (arrivals.empty()) return figures;
  const auto origin = arrivals.front().at;
  velko::test::VtermScreen screen(80, 25);
  velko::bench::EventMatcher matcher(designed.events, velko::bench::kMatcherLookAheadMicroseconds);
  size_t at = 0;
  for (const velko::e2e::PtyHarness::Arrival& arrival : arrivals) {
    screen.Feed(std::string_view(output).substr(at, arrival.end - at));
    at = arrival.end;
    const double time = std::chrono::duration<double, std::micro>(arrival.at - origin).count();
    const velko::bench::ScreenKeys keys = Keys(screen);
    ++figures.frames;
    figures.tornScreens +=
        !designed.screens.contains(velko::bench::HashCells(keys.data(), keys.size()));
    figures.tornCreditRows += !designed.creditRows.contains(velko::bench::HashCells(
        keys.data() + velko::bench::kCreditRow * velko::bench::kTimelineColumns,
        velko::bench::kTimelineColumns));
    matcher.See(keys, time);
  }
  for (size_t i = 0; i < designed.events.size(); ++i) {
    const double seen = matcher.Times()[i];
    if (std::isnan(seen)) {
      ++figures.unseenEvents;
      continue;
    }
    const double late = (seen - double(designed.events[i].designedMicroseconds)) / 1000;
    figures.lateness[static_cast<int>(designed.events[i].kind)].push_back(late);
    figures.all.push_back(late);
  }
  return figures;
}

void PrintDistribution(const char* what, const std::vector<double>& lateness) {
  if (lateness.empty()) return;
  std::printf("  %-16s %5zu events, late p50 %6.2f ms, p99 %6.2f, max %6.2f, earliest %6.2f\n",
              what, lateness.size(), Percentile(lateness, 0.5), Percentile(lateness, 0.99),
              *std::max_element(lateness.begin(), lateness.end()),
              *std::min_element(lateness.begin(), lateness.end()));
}

double CpuSeconds(const rusage& usage) {
  return double(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6 +
         double(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // Not measured yet: the page would need each frame's drawing time from
  // the browser, DOSBox the program's clock from inside the emulator.
  velko::bench::PrintSkipped("timeline.web_p99_ms", "not measured yet (the page's frame times)");
  velko::bench::PrintSkipped("timeline.dosbox_p99_ms",
                             "not measured yet (the program's clock in DOSBox)");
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

  const TimelineFigures timeline = MeasureTimeline(pty, designed);
  std::printf("timeline at the terminal, event by event (after the first output)\n");
  PrintDistribution("flight landings", timeline.lateness[0]);
  PrintDistribution("bounce steps", timeline.lateness[1]);
  PrintDistribution("final screen", timeline.lateness[2]);
  PrintDistribution("all", timeline.all);
  std::printf(
      "  %zu frames; %zu torn (screen not a designed state), %zu with a torn credit row;"
      " %zu events never shown\n",
      timeline.frames, timeline.tornScreens, timeline.tornCreditRows, timeline.unseenEvents);
  if (!timeline.all.empty()) {
    PrintFigure("timeline.terminal_p50_ms", Percentile(timeline.all, 0.5));
    PrintFigure("timeline.terminal_p99_ms", Percentile(timeline.all, 0.99));
    PrintFigure("timeline.terminal_max_ms",
                *std::max_element(timeline.all.begin(), timeline.all.end()));
    PrintFigure("timeline.terminal_earliest_ms",
                *std::min_element(timeline.all.begin(), timeline.all.end()));
  }
  PrintFigure("timeline.terminal_missing_moments", double(timeline.unseenEvents));
  PrintFigure("timeline.terminal_torn_frames", double(timeline.tornScreens));
  PrintFigure("timeline.terminal_torn_credit_rows", double(timeline.tornCreditRows));
  return 0;
}
