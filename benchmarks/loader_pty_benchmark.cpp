// Plays the real loader once in a pseudo-terminal and prints how it kept to
// its designed timeline, how much processor it used, and how many bytes it
// sent to the terminal for the cells that changed between frames.
//
//   loader_pty_benchmark [path-to-loader]
#include <sys/resource.h>
#include <vterm.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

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

// Splits the output into the frames the renderer sent (each begins by hiding
// the cursor) and counts the cells each frame changed on a terminal.
FrameFigures CountChangedCells(const std::string& output) {
  velko::test::VtermScreen screen(80, 25);
  FrameFigures figures;
  ScreenState before = Capture(screen);
  const std::string_view frameStart = "\x1b[?25l";
  size_t at = 0;
  while (at < output.size()) {
    size_t next = output.find(frameStart, at + 1);
    if (next == std::string::npos) next = output.size();
    screen.Feed(std::string_view(output).substr(at, next - at));
    const ScreenState after = Capture(screen);
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i) changed += !(after[i] == before[i]);
    if (changed > 0) ++figures.frames;
    figures.changedCells += changed;
    before = after;
    at = next;
  }
  return figures;
}

double CpuSeconds(const rusage& usage) {
  return double(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6 +
         double(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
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
  const FrameFigures frames = CountChangedCells(pty.Output());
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
  return 0;
}
