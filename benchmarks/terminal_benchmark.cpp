// Figures of the terminal platform: the bytes the frame encoder sends for
// typical changes in each colour mode, and the processor time a program
// uses while it waits at a key prompt in a pty.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "platform/terminal/frame_encoder.h"
#include "tests/support/pty_harness.h"

namespace velko {
namespace {

constexpr uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A busy screen: every cell a random CP437 glyph in a random colour pair,
// the worst case for the encoder.
Frame BusyFrame() {
  std::mt19937 random(7);
  Frame frame;
  for (CellLook& cell : frame.cells) {
    cell.character = static_cast<uint8_t>(random());
    cell.foreground = kVga[random() % 16];
    cell.background = kVga[random() % 8];
  }
  return frame;
}

// A picture-like screen: runs of a few cells in one colour, box glyphs and
// text, as the forms and pictures of the programs are.
Frame PictureFrame() {
  std::mt19937 random(11);
  Frame frame;
  uint32_t foreground = kVga[7], background = kVga[1];
  for (size_t i = 0; i < frame.cells.size(); ++i) {
    if (random() % 12 == 0) foreground = kVga[random() % 16];
    if (random() % 40 == 0) background = kVga[random() % 8];
    const uint8_t glyphs[] = {' ', ' ', ' ', 0xC4, 0xB3, 0xDB, 0xB1, 'a', 'e', 'o', 'n'};
    frame.cells[i].character = glyphs[random() % sizeof glyphs];
    frame.cells[i].foreground = foreground;
    frame.cells[i].background = background;
  }
  return frame;
}

size_t FirstFrameBytes(ColourMode mode, const Frame& frame) {
  const GlyphTable glyphs = GlyphTable::Utf8();
  FrameEncoder encoder(TerminalProfile::XtermLike(mode), glyphs);
  encoder.SetWrapsAfterLastColumn(true);
  std::string out;
  encoder.Encode(frame, out);
  return out.size();
}

size_t ChangeBytes(ColourMode mode, const Frame& before, const Frame& after) {
  const GlyphTable glyphs = GlyphTable::Utf8();
  FrameEncoder encoder(TerminalProfile::XtermLike(mode), glyphs);
  encoder.SetWrapsAfterLastColumn(true);
  std::string out;
  encoder.Encode(before, out);
  out.clear();
  encoder.Encode(after, out);
  return out.size();
}

double EncodeMicroseconds(ColourMode mode, const Frame& frame) {
  const GlyphTable glyphs = GlyphTable::Utf8();
  const int rounds = 200;
  const auto start = std::chrono::steady_clock::now();
  size_t total = 0;
  for (int i = 0; i < rounds; ++i) {
    FrameEncoder encoder(TerminalProfile::XtermLike(mode), glyphs);
    std::string out;
    encoder.Encode(frame, out);
    total += out.size();
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (total == 0) return 0;
  return std::chrono::duration<double, std::micro>(elapsed).count() / rounds;
}

void PrintEncoderFigures() {
  const struct {
    const char* name;
    ColourMode mode;
  } modes[] = {{"truecolour", ColourMode::kTrueColour},
               {"256 colours", ColourMode::k256},
               {"16 colours", ColourMode::k16}};
  const Frame busy = BusyFrame();
  const Frame picture = PictureFrame();
  std::printf("Frame encoder: bytes sent\n");
  std::printf("  %-12s %10s %10s %9s %11s %11s %13s\n", "mode", "busy full", "picture", "one cell",
              "row, same", "row, mixed", "encode busy");
  for (const auto& m : modes) {
    Frame oneCell = picture;
    oneCell.At(40, 12).character = 'X';
    Frame rowSame = picture;
    for (unsigned c = 0; c < kScreenColumns; ++c) {
      rowSame.At(c, 12).character = 'A' + c % 26;
      rowSame.At(c, 12).foreground = kVga[15];
      rowSame.At(c, 12).background = kVga[1];
    }
    Frame rowMixed = picture;
    for (unsigned c = 0; c < kScreenColumns; ++c) {
      rowMixed.At(c, 12).character = 'A' + c % 26;
      rowMixed.At(c, 12).foreground = kVga[c % 16];
      rowMixed.At(c, 12).background = kVga[(c / 3) % 8];
    }
    std::printf("  %-12s %10zu %10zu %9zu %11zu %11zu %10.0f us\n", m.name,
                FirstFrameBytes(m.mode, busy), FirstFrameBytes(m.mode, picture),
                ChangeBytes(m.mode, picture, oneCell), ChangeBytes(m.mode, picture, rowSame),
                ChangeBytes(m.mode, picture, rowMixed), EncodeMicroseconds(m.mode, busy));
  }
}

// Processor time of a process so far, all its threads (the sound device's
// included), from the scheduler's statistics.
double CpuMilliseconds(pid_t pid) {
  double total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream schedstat(task.path() / "schedstat");
    unsigned long long nanoseconds = 0;
    schedstat >> nanoseconds;
    total += nanoseconds / 1e6;
  }
  return total;
}

void PrintIdleFigure(const char* probe) {
  using namespace std::chrono_literals;
  e2e::PtyOptions options;
  options.argv = {probe};
  options.env = {"COLORTERM=truecolor", "LC_ALL=C.UTF-8"};
  e2e::PtyHarness pty(options);
  if (!pty.WaitForText("ready", 5s)) {
    std::printf("Idle at a key prompt: the probe did not start\n");
    return;
  }
  pty.Pump(200ms);  // start-up finished
  const double before = CpuMilliseconds(pty.Pid());
  pty.Pump(10s);
  const double after = CpuMilliseconds(pty.Pid());
  std::printf(
      "Idle at a key prompt for 10 s in a pty: %.3f ms of processor time (target < 20);"
      " start-up and first frame: %.1f ms\n",
      after - before, before);
  // Many short delays: they add up to whole milliseconds of sleep.
  const double beforePauses = CpuMilliseconds(pty.Pid());
  pty.Send("p");
  if (pty.WaitForText("pauses took", 10s)) {
    std::printf("20000 delays of 50 us (1 s in all): %s; %.1f ms of processor time\n",
                pty.RowText(9).c_str() + std::strlen("pauses "),
                CpuMilliseconds(pty.Pid()) - beforePauses);
  }
  pty.Send("q");
  pty.WaitForExit(5s);
}

}  // namespace
}  // namespace velko

int main(int argc, char** argv) {
  velko::PrintEncoderFigures();
  const bool quick = argc > 1 && std::string(argv[1]) == "--no-idle";
  if (!quick) velko::PrintIdleFigure(CONSOLE_PROBE_PATH);
  return 0;
}
