// Our terminal platform against an ordinary ncurses program doing the same
// job, like for like:
//
// - Bytes: the real loader (its whole intro) and appgen (a scripted
//   application, from the title through the forms, one role section and the
//   save) run in a pty, and every byte the terminal received is counted. The
//   recording is cut into frames by arrival time (output that arrives
//   without a pause is one frame: a renderer sends a frame in one write) and
//   replayed into a terminal emulator for the screen after each; the ncurses
//   painter (ncurses_painter.c) then paints that same
//   sequence of screens, one refresh() each, and the bytes its terminal
//   received are counted the same way. Both sides run under
//   TERM=xterm-256color without COLORTERM, so both use the 256-colour
//   palette, and ncurses has use_default_colors().
// - Peak resident memory of appgen over the scripted run against the painter
//   painting its screens.
// - Start to first full screen: from the fork until the title's last row
//   shows, appgen against the painter painting the same title.
// - The loader runs with ALSA's clockless null device as the default sound
//   device; its processor time against the wall time.
//
//   ncurses_comparison_benchmark [loader-path appgen-path painter-path]
#include <sys/resource.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "benchmarks/figure.h"
#include "benchmarks/screen_file.h"
#include "platform/terminal/colour_modes.h"
#include "tests/support/pty_harness.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/vterm_screen.h"

namespace {

using Clock = std::chrono::steady_clock;
using velko::bench::PrintFigure;
using velko::e2e::Milliseconds;
using velko::e2e::PtyHarness;
using velko::e2e::PtyOptions;

// Output that follows the previous output this closely belongs to the same
// frame (one write() can arrive in several reads).
constexpr auto kFramePause = std::chrono::microseconds(500);
// Each launch takes a few milliseconds, in which a shared machine's other work
// shows: a median over many, interleaved, keeps one busy moment from moving
// the figure by half.
constexpr int kStartupLaunches = 21;

// --- Screens from a recorded run ---------------------------------------------

struct Cell {
  uint32_t codePoint = 0;
  int16_t foreground = -1;
  int16_t background = -1;
  bool blink = false;
  bool operator==(const Cell&) const = default;
};

struct Screen {
  std::array<Cell, kScreenFileColumns * kScreenFileRows> cells{};
  bool cursorVisible = true;
  uint8_t cursorRow = 0;
  uint8_t cursorColumn = 0;
  bool operator==(const Screen&) const = default;
  bool RowBlank(unsigned row) const {
    for (unsigned column = 0; column < kScreenFileColumns; ++column) {
      const uint32_t cp = cells[row * kScreenFileColumns + column].codePoint;
      if (cp != 0 && cp != ' ') return false;
    }
    return true;
  }
};

int16_t PaletteIndex(const velko::test::CellColour& colour) {
  if (colour.isDefault) return -1;
  if (colour.indexed) return static_cast<int16_t>(colour.index);
  return velko::Nearest256(colour.rgb);
}

class Replay {
 public:
  void Write(std::string_view bytes) { terminal_.Feed(bytes); }

  Screen Capture() const {
    Screen s;
    for (int row = 0; row < kScreenFileRows; ++row) {
      for (int column = 0; column < kScreenFileColumns; ++column) {
        const VTermScreenCell cell = terminal_.Cell(column, row);
        Cell& c = s.cells[row * kScreenFileColumns + column];
        c.codePoint = cell.chars[0] == ' ' ? 0 : cell.chars[0];
        c.foreground = PaletteIndex(terminal_.ColourOf(cell.fg, true));
        c.background = PaletteIndex(terminal_.ColourOf(cell.bg, false));
        c.blink = cell.attrs.blink != 0;
      }
    }
    const VTermPos cursor = terminal_.Cursor();
    s.cursorVisible = terminal_.CursorVisible();
    s.cursorRow = static_cast<uint8_t>(cursor.row);
    s.cursorColumn = static_cast<uint8_t>(cursor.col);
    return s;
  }

 private:
  velko::test::VtermScreen terminal_{kScreenFileColumns, kScreenFileRows};
};

// The screens the terminal showed, one after every frame; repeats left out.
std::vector<Screen> ScreensByTime(const PtyHarness& pty) {
  std::vector<Screen> screens;
  const auto& arrivals = pty.Arrivals();
  if (arrivals.empty()) return screens;
  Replay replay;
  auto keep = [&screens](Screen s) {
    if (screens.empty() || !(s == screens.back())) screens.push_back(s);
  };
  Clock::time_point last = arrivals.front().at;
  size_t at = 0;
  for (const PtyHarness::Arrival& arrival : arrivals) {
    if (arrival.at - last > kFramePause) keep(replay.Capture());
    last = arrival.at;
    replay.Write(std::string_view(pty.Output()).substr(at, arrival.end - at));
    at = arrival.end;
  }
  keep(replay.Capture());
  return screens;
}

void WriteScreens(const std::string& path, const std::vector<Screen>& screens) {
  std::ofstream out(path, std::ios::binary);
  Screen shown;  // a fresh terminal: blank, default colours
  for (const Screen& screen : screens) {
    std::vector<ScreenFileCell> changed;
    for (uint16_t i = 0; i < screen.cells.size(); ++i) {
      const Cell& c = screen.cells[i];
      if (c == shown.cells[i]) continue;
      changed.push_back(ScreenFileCell{c.codePoint, c.foreground, c.background, i,
                                       static_cast<uint8_t>(c.blink), 0});
    }
    const ScreenFrameHeader header{static_cast<uint16_t>(changed.size()),
                                   static_cast<uint8_t>(screen.cursorVisible),
                                   screen.cursorRow,
                                   screen.cursorColumn,
                                   {}};
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(reinterpret_cast<const char*>(changed.data()),
              static_cast<std::streamsize>(changed.size() * sizeof(ScreenFileCell)));
    shown = screen;
  }
}

// --- Processes -----------------------------------------------------------------

struct Paths {
  std::string loader = LOADER_PATH;
  std::string appgen = APPGEN_PATH;
  std::string painter = PAINTER_PATH;
  std::string directory;
};

PtyOptions Options(std::vector<std::string> argv, const std::string& directory) {
  PtyOptions options;
  options.argv = std::move(argv);
  options.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
  options.unsetEnv = {"COLORTERM"};
  // A terminal that keeps a 24-bit colour set without COLORTERM (libvterm
  // does) would be given direct colour, whose longer SGR would be measured
  // against ncurses' 256: this one answers as one that does not.
  options.answersRendition = false;
  options.workingDirectory = directory;
  return options;
}

// The high-water mark of a running process's resident memory, in KiB.
long PeakRssKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return double(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6 +
         double(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
}

void KeepOutput(const std::string& name, const PtyHarness& pty) {
  if (const char* keep = std::getenv("VELKO_BENCH_KEEP")) {
    std::ofstream(std::string(keep) + "/" + name + ".ours.out", std::ios::binary) << pty.Output();
    // Where each frame (cut by time, as ScreensByTime cuts them) starts in
    // the output, one offset a line, to see which frames cost what.
    std::ofstream frames(std::string(keep) + "/" + name + ".ours.frames");
    const auto& arrivals = pty.Arrivals();
    size_t at = 0;
    for (size_t i = 0; i < arrivals.size(); ++i) {
      if (i == 0 || arrivals[i].at - arrivals[i - 1].at > kFramePause) frames << at << '\n';
      at = arrivals[i].end;
    }
  }
}

struct Painted {
  size_t bytes = 0;
  long peakRssKiB = 0;
};

Painted Paint(const Paths& paths, const std::string& screens) {
  Painted painted;
  PtyHarness pty(Options({paths.painter, screens}, paths.directory));
  if (!pty.WaitUntil([&] { return pty.ErrorOutput().find("painted") != std::string::npos; },
                     Milliseconds(120000))) {
    return painted;
  }
  painted.peakRssKiB = PeakRssKiB(pty.Pid());
  pty.Send("q");
  if (!pty.WaitForExit(Milliseconds(5000))) return painted;
  painted.bytes = pty.Output().size();
  // VELKO_BENCH_KEEP=DIRECTORY keeps what each side's terminal received, to
  // see where the bytes go.
  if (const char* keep = std::getenv("VELKO_BENCH_KEEP")) {
    const std::string name = std::filesystem::path(screens).stem().string();
    std::ofstream(std::string(keep) + "/" + name + ".ncurses.out", std::ios::binary)
        << pty.Output();
  }
  return painted;
}

// --- The recorded runs -----------------------------------------------------------

struct Recording {
  bool ok = false;
  std::vector<Screen> screens;
  size_t bytes = 0;
  long peakRssKiB = 0;
  double cpuSeconds = 0;
  double wallSeconds = 0;
};

Recording RecordLoader(const Paths& paths) {
  Recording recording;
  PtyOptions options = Options({paths.loader}, paths.directory);
  // A sound device that takes samples as fast as they come, without a clock.
  options.env.push_back("ALSA_CONFIG_PATH=" NULL_ALSA_CONFIG);
  // No sound server in reach, so that the sink takes ALSA's default device.
  options.unsetEnv.push_back("PULSE_SERVER");
  options.unsetEnv.push_back("XDG_RUNTIME_DIR");
  const double cpuBefore = ChildrenCpuSeconds();
  const auto start = Clock::now();
  PtyHarness pty(options);
  const auto status = pty.WaitForExit(Milliseconds(120000));
  recording.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  recording.cpuSeconds = ChildrenCpuSeconds() - cpuBefore;
  if (!status || status->signalled || status->code != 0) return recording;
  recording.screens = ScreensByTime(pty);
  recording.bytes = pty.Output().size();
  recording.ok = true;
  KeepOutput("loader", pty);
  return recording;
}

// The typical application through appgen's forms, from the title to the
// Enter on "Quit And Save": false where a screen did not come. type sends a
// field's text one character at a time, as a person types, and its Enter.
bool TypeTheApplication(PtyHarness& pty, const std::function<void(const std::string&)>& type) {
  const Milliseconds wait(5000);
  if (!pty.WaitUntil([&] { return !pty.RowText(24).empty(); }, wait)) return false;
  pty.Pump(Milliseconds(1500));  // the prompt's animation runs a while
  pty.Send("x");
  if (!pty.WaitForText("Real Name", wait)) return false;
  for (const char* field : {"Nyx", "Ann Smith", "Oslo", "NO", "none", "5551234", "5554321",
                            "Keen on ANSI art", "and music"}) {
    type(field);
  }
  if (!pty.WaitForText("ACiD", wait)) return false;
  for (int i = 0; i < 9; ++i) type(i == 0 ? "old crew" : "");
  if (!pty.WaitForText("Quit And Save", wait)) return false;
  pty.Send("\x1b[B");
  pty.Pump(Milliseconds(50));
  pty.Send("\r");
  if (!pty.WaitForText("# Per Month", wait)) return false;
  for (const char* field : {"Paint Program", "5 years", "3", "9"}) type(field);
  pty.Send("\r");
  pty.Send("\x1b[C");
  pty.Send("\r");
  pty.Send("\r");
  type("Love ANSI");
  type("");
  if (!pty.WaitForText("Quit And Save", wait)) return false;
  for (int i = 0; i < 5; ++i) {
    pty.Send("\x1b[B");
    pty.Pump(Milliseconds(50));
  }
  return true;
}

Recording RecordAppgen(const Paths& paths) {
  Recording recording;
  PtyHarness pty(Options({paths.appgen}, paths.directory));
  auto watchMemory = [&] {
    recording.peakRssKiB = std::max(recording.peakRssKiB, PeakRssKiB(pty.Pid()));
  };
  auto type = [&](const std::string& text) {
    for (char c : text) {
      pty.Send(std::string(1, c));
      pty.Pump(Milliseconds(15));
    }
    pty.Send("\r");
    pty.Pump(Milliseconds(15));
    watchMemory();
  };
  if (!TypeTheApplication(pty, type)) return recording;
  watchMemory();
  pty.Send("\r");
  const auto status = pty.WaitForExit(Milliseconds(5000));
  if (!status || status->signalled || status->code != 0) return recording;
  recording.screens = ScreensByTime(pty);
  recording.bytes = pty.Output().size();
  recording.ok = true;
  KeepOutput("appgen", pty);
  return recording;
}

void CompareBytes(const char* name, const Paths& paths, const Recording& recording) {
  const std::string file = paths.directory + "/" + name + ".screens";
  WriteScreens(file, recording.screens);
  const Painted painted = Paint(paths, file);
  std::printf("%-8s %7zu frames  ours %8zu bytes  ncurses %8zu bytes  ours/ncurses %.3f\n", name,
              recording.screens.size(), recording.bytes, painted.bytes,
              painted.bytes ? double(recording.bytes) / double(painted.bytes) : 0.0);
  const std::string key = name;
  PrintFigure((key + ".bytes_ratio").c_str(),
              painted.bytes ? double(recording.bytes) / double(painted.bytes) : 99.0);
  if (key == "loader") {
    std::printf("ncurses painting the intro's screens: peak resident memory %ld KiB\n",
                painted.peakRssKiB);
    PrintFigure("ncurses.intro_peak_rss_kib", static_cast<double>(painted.peakRssKiB));
  }
  if (key == "appgen") {
    std::printf("appgen peak resident memory %ld KiB, ncurses painting its screens %ld KiB\n",
                recording.peakRssKiB, painted.peakRssKiB);
    PrintFigure("appgen.peak_rss_ratio",
                painted.peakRssKiB ? double(recording.peakRssKiB) / painted.peakRssKiB : 99.0);
  }
}

// --- Start-up ------------------------------------------------------------------

double MillisecondsToLastRow(const std::vector<std::string>& argv, const Paths& paths) {
  const auto start = Clock::now();
  PtyHarness pty(Options(argv, paths.directory));
  if (!pty.WaitUntil([&] { return !pty.RowText(24).empty(); }, Milliseconds(5000))) return 1e9;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void CompareStartup(const Paths& paths, const Recording& appgen) {
  const auto title = std::find_if(appgen.screens.begin(), appgen.screens.end(),
                                  [](const Screen& s) { return !s.RowBlank(24); });
  if (title == appgen.screens.end()) {
    std::printf("start-up: the recording has no title\n");
    PrintFigure("startup.ratio", 99.0);
    return;
  }
  const std::string file = paths.directory + "/title.screens";
  WriteScreens(file, {*title});
  std::vector<double> ours, theirs;
  for (int i = 0; i < kStartupLaunches; ++i) {
    ours.push_back(MillisecondsToLastRow({paths.appgen}, paths));
    theirs.push_back(MillisecondsToLastRow({paths.painter, "--first", file}, paths));
  }
  const double o = Median(ours), t = Median(theirs);
  std::printf("start to first full screen (median of %d): appgen %.2f ms, ncurses %.2f ms, %.2f\n",
              kStartupLaunches, o, t, o / t);
  PrintFigure("startup.ratio", o / t);
}

}  // namespace

int main(int argc, char** argv) {
  Paths paths;
  if (argc > 3) {
    paths.loader = argv[1];
    paths.appgen = argv[2];
    paths.painter = argv[3];
  }
  const velko::test::ScratchDirectory directory("ncurses-bench");
  paths.directory = directory.String();

  const Recording appgen = RecordAppgen(paths);
  const Recording loader = RecordLoader(paths);
  int result = 0;
  if (!appgen.ok || !loader.ok) {
    std::printf("a recorded run did not end as expected\n");
    result = 1;
  } else {
    std::printf("Bytes the terminal received for the same screens (xterm 256 colours)\n");
    CompareBytes("loader", paths, loader);
    CompareBytes("appgen", paths, appgen);
    std::printf("loader on a clockless sound device: %.3f s of processor time in %.3f s\n",
                loader.cpuSeconds, loader.wallSeconds);
    PrintFigure("loader.clockless_cpu_percent", loader.cpuSeconds / loader.wallSeconds * 100);
    CompareStartup(paths, appgen);
  }
  return result;
}
