// Bytes to the terminal: our frame encoder against ncurses on the same
// sequence of screens.
//
// The real loader (its whole intro) and appgen (a scripted application, from
// the title through the forms, one role section and the save) run once each
// in a pty. What they send is cut at every frame the renderer flushed (each
// begins by hiding the cursor) and replayed into a terminal emulator, which
// gives the screen after each flush. That sequence of screens is then drawn
// twice: once through our FrameEncoder, once through ncurses (newterm on a
// pty of its own, TERM=xterm-256color, each screen drawn into stdscr and then
// refresh(), ncurses' own optimised update), counting the bytes each writes.
// Both use the xterm 256-colour palette (our encoder also in true colour, for
// reference). Also: processor time while appgen waits at a prompt.
//
//   ncurses_comparison_benchmark [loader-path appgen-path]
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>
#include <vterm.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/common/cp437.h"
#include "platform/terminal/frame_encoder.h"
#include "tests/e2e/pty_harness.h"

namespace {

using velko::CellLook;
using velko::Frame;
using velko::e2e::Milliseconds;
using velko::e2e::PtyHarness;
using velko::e2e::PtyOptions;

// --- Screens from a recorded run -------------------------------------------

struct Replay {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  bool cursorVisible = true;
};

int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Replay*>(user)->cursorVisible = value->boolean;
  return 1;
}

uint32_t Rgb(VTermScreen* screen, VTermColor colour, bool foreground) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) && foreground) return 0xAAAAAA;
  if (VTERM_COLOR_IS_DEFAULT_BG(&colour) && !foreground) return 0x000000;
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return (uint32_t{colour.rgb.red} << 16) | (uint32_t{colour.rgb.green} << 8) | colour.rgb.blue;
}

Frame Capture(const Replay& replay) {
  Frame frame;
  for (unsigned row = 0; row < 25; ++row) {
    for (unsigned column = 0; column < 80; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(replay.screen, VTermPos{int(row), int(column)}, &cell);
      CellLook& look = frame.At(column, row);
      const uint32_t cp = cell.chars[0];
      const auto byte = cp == 0 ? std::optional<uint8_t>(' ') : velko::UnicodeToCp437(cp);
      look.character = byte ? *byte : '?';
      look.blink = cell.attrs.blink;
      look.foreground = Rgb(replay.screen, cell.fg, true);
      look.background = Rgb(replay.screen, cell.bg, false);
    }
  }
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(replay.vt), &cursor);
  frame.cursorColumn = static_cast<uint8_t>(cursor.col);
  frame.cursorRow = static_cast<uint8_t>(cursor.row);
  frame.cursorShape = replay.cursorVisible ? 0x0607 : 0x2000;
  return frame;
}

bool SameScreen(const Frame& a, const Frame& b) {
  return a.cells == b.cells && a.cursorColumn == b.cursorColumn && a.cursorRow == b.cursorRow &&
         a.cursorShape == b.cursorShape;
}

// The screens after each frame of a recorded output, repeats left out.
std::vector<Frame> ScreensOf(const std::string& output) {
  Replay replay;
  replay.vt = vterm_new(25, 80);
  vterm_set_utf8(replay.vt, 1);
  replay.screen = vterm_obtain_screen(replay.vt);
  static VTermScreenCallbacks callbacks{};
  callbacks.settermprop = SetTermProp;
  vterm_screen_set_callbacks(replay.screen, &callbacks, &replay);
  vterm_screen_reset(replay.screen, 1);
  std::vector<Frame> screens;
  const std::string_view frameStart = "\x1b[?25l";
  size_t at = 0;
  while (at < output.size()) {
    size_t next = output.find(frameStart, at + 1);
    if (next == std::string::npos) next = output.size();
    vterm_input_write(replay.vt, output.data() + at, next - at);
    Frame frame = Capture(replay);
    if (screens.empty() || !SameScreen(frame, screens.back())) screens.push_back(frame);
    at = next;
  }
  vterm_free(replay.vt);
  return screens;
}

// --- Our encoder -------------------------------------------------------------

size_t OurBytes(const std::vector<Frame>& screens, velko::ColourMode mode) {
  static const velko::GlyphTable glyphs = velko::GlyphTable::Utf8();
  velko::FrameEncoder encoder(mode, glyphs);
  encoder.SetWrapsAfterLastColumn(true);  // the terminal is exactly 80 columns wide
  encoder.SetErasesWithBackground(true);  // xterm-256color has bce, as ncurses knows
  size_t bytes = 0;
  std::string out;
  for (const Frame& frame : screens) {
    out.clear();
    encoder.Encode(frame, out);
    bytes += out.size();
  }
  return bytes;
}

// --- ncurses -----------------------------------------------------------------

// Counts what arrives at a pty's master, on a thread of its own so that
// ncurses never blocks on a full pty.
class CountingReader {
 public:
  explicit CountingReader(int master) : master_(master), thread_([this] { Run(); }) {}
  ~CountingReader() {
    stop_ = true;
    thread_.join();
  }
  size_t Bytes() const { return bytes_; }
  // Waits until nothing has arrived for a while.
  void WaitQuiet() {
    size_t last = bytes_;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (bytes_ == last) return;
      last = bytes_;
    }
  }

 private:
  void Run() {
    char buffer[65536];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) bytes_ += static_cast<size_t>(n);
    }
  }
  int master_;
  std::atomic<size_t> bytes_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

size_t NcursesBytes(const std::vector<Frame>& screens) {
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return 0;
  size_t bytes = 0;
  {
    CountingReader reader(master);
    FILE* out = fdopen(slave, "w");
    FILE* in = fdopen(dup(slave), "r");
    SCREEN* screen = newterm("xterm-256color", out, in);
    set_term(screen);
    start_color();
    noecho();
    raw();
    nonl();
    refresh();
    fflush(out);
    reader.WaitQuiet();
    const size_t start = reader.Bytes();
    for (const Frame& frame : screens) {
      for (unsigned row = 0; row < 25; ++row) {
        for (unsigned column = 0; column < 80; ++column) {
          const CellLook& look = frame.At(column, row);
          const int pair =
              alloc_pair(velko::Nearest256(look.foreground), velko::Nearest256(look.background));
          wchar_t text[2] = {static_cast<wchar_t>(velko::Cp437ToUnicode(look.character)), 0};
          if (look.character == 0 || look.character == ' ') text[0] = L' ';
          cchar_t cell{};
          setcchar(&cell, text, look.blink ? A_BLINK : A_NORMAL, 0, &pair);
          mvadd_wch(int(row), int(column), &cell);
        }
      }
      curs_set(frame.cursorShape == 0x2000 ? 0 : 1);
      move(frame.cursorRow, frame.cursorColumn);
      refresh();
    }
    fflush(out);
    reader.WaitQuiet();
    bytes = reader.Bytes() - start;
    endwin();
    delscreen(screen);
    fclose(out);
    fclose(in);
  }
  close(master);
  return bytes;
}

// --- The runs ----------------------------------------------------------------

PtyOptions Options(const std::string& program, const std::string& directory) {
  PtyOptions options;
  options.argv = {program};
  options.env = {"COLORTERM=truecolor", "TERM=xterm-256color", "LC_ALL=C.UTF-8"};
  options.workingDirectory = directory;
  return options;
}

std::string RecordLoader(const std::string& path, const std::string& directory) {
  PtyHarness pty(Options(path, directory));
  if (!pty.WaitForExit(Milliseconds(120000))) return "";
  return pty.Output();
}

double ProcessCpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::vector<std::string> fields;
  std::string field;
  for (char c : text.substr(close + 2)) {
    if (c == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  if (fields.size() < 13) return 0;
  // Fields 14 and 15 of the file (utime, stime), counted from the state.
  return double(std::atol(fields[11].c_str()) + std::atol(fields[12].c_str())) /
         double(sysconf(_SC_CLK_TCK));
}

struct AppgenRecording {
  std::string output;
  double idleCpuSeconds = -1;
  double idleSeconds = 0;
};

AppgenRecording RecordAppgen(const std::string& path, const std::string& directory) {
  AppgenRecording recording;
  PtyHarness pty(Options(path, directory));
  const Milliseconds wait(5000);  // ("timeout" is a curses macro)
  auto field = [&](const std::string& text) { pty.Send(text + "\r"); };
  if (!pty.WaitUntil([&] { return !pty.RowText(24).empty(); }, wait)) return recording;
  pty.Pump(Milliseconds(1500));  // the tagline's animation runs a while
  pty.Send("x");
  if (!pty.WaitForText("Real Name", wait)) return recording;
  // Idle at the first field's prompt.
  pty.Pump(Milliseconds(300));
  const double cpuBefore = ProcessCpuSeconds(pty.Pid());
  const auto idleStart = std::chrono::steady_clock::now();
  pty.Pump(Milliseconds(5000));
  recording.idleSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - idleStart).count();
  recording.idleCpuSeconds = ProcessCpuSeconds(pty.Pid()) - cpuBefore;
  // One character at a time, as a person types.
  auto type = [&](const std::string& text) {
    for (char c : text) {
      pty.Send(std::string(1, c));
      pty.Pump(Milliseconds(15));
    }
    pty.Send("\r");
    pty.Pump(Milliseconds(15));
  };
  type("Nyx");
  type("Ann Smith");
  type("Oslo");
  type("NO");
  type("none");
  type("5551234");
  type("5554321");
  type("Keen on ANSI art");
  type("and music");
  if (!pty.WaitForText("ACiD", wait)) return recording;
  for (int i = 0; i < 9; ++i) type(i == 0 ? "old crew" : "");
  if (!pty.WaitForText("Quit And Save", wait)) return recording;
  pty.Send("\x1b[B");
  pty.Pump(Milliseconds(50));
  pty.Send("\r");
  if (!pty.WaitForText("# Per Month", wait)) return recording;
  type("Paint Program");
  type("5 years");
  type("3");
  type("9");
  pty.Send("\r");
  pty.Send("\x1b[C");
  pty.Send("\r");
  pty.Send("\r");
  type("Love ANSI");
  type("");
  if (!pty.WaitForText("Quit And Save", wait)) return recording;
  for (int i = 0; i < 5; ++i) {
    pty.Send("\x1b[B");
    pty.Pump(Milliseconds(50));
  }
  field("");
  if (!pty.WaitForExit(wait)) return recording;
  recording.output = pty.Output();
  return recording;
}

void Report(const char* name, const std::string& output) {
  const std::vector<Frame> screens = ScreensOf(output);
  const size_t our256 = OurBytes(screens, velko::ColourMode::k256);
  const size_t ourTrue = OurBytes(screens, velko::ColourMode::kTrueColour);
  const size_t ncurses = NcursesBytes(screens);
  std::printf("%-8s %7zu %12zu %12zu %9.3f %14zu %14zu\n", name, screens.size(), our256, ncurses,
              ncurses ? double(our256) / double(ncurses) : 0.0, ourTrue, output.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  const std::string loader = argc > 2 ? argv[1] : LOADER_PATH;
  const std::string appgen = argc > 2 ? argv[2] : APPGEN_PATH;
  char pattern[] = "/tmp/velko-ncurses-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string directory = pattern;

  const AppgenRecording appgenRun = RecordAppgen(appgen, directory);
  const std::string loaderRun = RecordLoader(loader, directory);
  std::filesystem::remove_all(directory);
  if (appgenRun.output.empty() || loaderRun.empty()) {
    std::printf("a recorded run did not end as expected\n");
    return 1;
  }

  std::printf("Bytes to the terminal for the same screens (xterm 256 colours)\n");
  std::printf("%-8s %7s %12s %12s %9s %14s %14s\n", "run", "screens", "ours", "ncurses", "ours/nc",
              "ours truecol", "recorded pty");
  Report("loader", loaderRun);
  Report("appgen", appgenRun.output);
  std::printf("appgen idle at the first field for %.1f s: %.1f ms of processor time\n",
              appgenRun.idleSeconds, appgenRun.idleCpuSeconds * 1000);
  return 0;
}
