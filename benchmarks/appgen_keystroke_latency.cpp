// How fast appgen answers a key on a real terminal: the time from a key
// written into the pseudo-terminal to the changed cell read back through
// libvterm, over a few hundred keystrokes in the Handle field, and the bytes
// the program sends per keystroke.
//
//   appgen_keystroke_latency [keystrokes]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "benchmarks/figure.h"
#include "tests/support/pty_harness.h"
#include "tests/support/scratch_directory.h"

namespace {

using Clock = std::chrono::steady_clock;
using velko::e2e::Milliseconds;

// The Handle field's first cell, 0-based.
constexpr int kFieldColumn = 23;
constexpr int kFieldRow = 6;
const char* const kFillGlyph = "\u2219";  // CP437 0xF9

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  const int keystrokes = argc > 1 ? std::atoi(argv[1]) : 400;
  const velko::test::ScratchDirectory directory("appgen-bench");

  velko::e2e::PtyOptions options;
  options.argv = {VELKO_APPGEN_PATH};
  options.env = {"TERM=xterm-256color", "LANG=C.UTF-8"};
  options.workingDirectory = directory.String();
  velko::e2e::PtyHarness pty(options);

  const Milliseconds timeout{5000};
  if (!pty.WaitUntil([&] { return !pty.RowText(24).empty(); }, timeout)) return 1;
  pty.Send("x");
  if (!pty.WaitForText("Real Name", timeout)) return 1;
  pty.Pump(Milliseconds{200});

  std::vector<double> latencies;
  std::vector<double> bytes;
  for (int i = 0; i < keystrokes; ++i) {
    // A letter into the empty field, then Backspace: the first cell changes
    // on every key.
    const bool typing = i % 2 == 0;
    const std::string letter(1, static_cast<char>('a' + (i / 2) % 26));
    const std::string expected = typing ? letter : kFillGlyph;
    const size_t outputBefore = pty.Output().size();
    const Clock::time_point sent = Clock::now();
    pty.Send(typing ? letter : std::string("\x7f"));
    if (!pty.WaitUntil([&] { return pty.CellText(kFieldColumn, kFieldRow) == expected; },
                       timeout)) {
      std::fprintf(stderr, "no screen update after keystroke %d\n", i);
      return 1;
    }
    const Clock::time_point seen = Clock::now();
    latencies.push_back(std::chrono::duration<double, std::micro>(seen - sent).count());
    // Let the frame finish before counting its bytes.
    pty.Pump(Milliseconds{5});
    bytes.push_back(static_cast<double>(pty.Output().size() - outputBefore));
  }
  pty.Send("\x03");
  pty.WaitForExit(timeout);

  std::printf("appgen keystroke to screen, %d keystrokes in a text field\n", keystrokes);
  std::printf("  latency median   %8.0f us\n", Percentile(latencies, 0.5));
  std::printf("  latency p99      %8.0f us\n", Percentile(latencies, 0.99));
  std::printf("  latency max      %8.0f us\n", Percentile(latencies, 1.0));
  std::printf("  bytes per key    median %.0f, p99 %.0f, max %.0f\n", Percentile(bytes, 0.5),
              Percentile(bytes, 0.99), Percentile(bytes, 1.0));
  velko::bench::PrintFigure("keystroke.p99_us", Percentile(latencies, 0.99));
  return 0;
}
