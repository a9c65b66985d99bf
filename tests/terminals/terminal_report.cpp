// Run inside a terminal emulator by the terminal matrix: prints, one
// "name=value" a line, what the programs would find there: the colour mode
// they choose from TERM, COLORTERM and terminfo, whether the emulator
// reports its palette (so that the programs set it to the VGA's colours),
// and the window size.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/colour_modes.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_device.h"
#include "platform/terminal/terminal_palette.h"
#include "platform/terminal/terminfo_colours.h"

namespace {

const char* ModeName(velko::ColourMode mode) {
  switch (mode) {
    case velko::ColourMode::kTrueColour:
      return "truecolour";
    case velko::ColourMode::k256:
      return "256";
    case velko::ColourMode::k16:
      return "16";
    case velko::ColourMode::kPalette:
      return "palette";
  }
  return "?";
}

// Asks as the programs ask, and counts the palette entries reported before
// the device attributes (or a second) came.
int ReportedPaletteEntries(velko::TerminalDevice& device, bool& answered) {
  device.EnterRawMode();
  device.Queue(velko::TerminalPalette::Queries());
  device.Drain(1000);
  velko::TerminalPalette palette;
  velko::KeyDecoder decoder;
  int entries = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!palette.Answered() && std::chrono::steady_clock::now() < deadline) {
    pollfd fd{device.Descriptor(), POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    std::string bytes;
    device.ReadAvailable(bytes);
    std::vector<velko::DecodedKey> keys;
    decoder.Feed(bytes, 0, keys);
    for (const velko::DecodedKey& key : keys) {
      if (key.report.kind == velko::TerminalReport::Kind::kPaletteColour) ++entries;
      palette.Take(key.report);
    }
  }
  device.RestoreMode();
  answered = palette.Answered();
  return entries;
}

}  // namespace

int main() {
  std::string error;
  std::unique_ptr<velko::TerminalDevice> device = velko::TerminalDevice::Open(error);
  if (!device) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const velko::TerminfoColours terminfo = velko::ReadTerminfoColours(device->Descriptor());
  const velko::ColourMode mode = velko::DetectColourMode(
      std::getenv("COLORTERM"), std::getenv("TERM"), terminfo.rgb, terminfo.colours);
  bool answered = false;
  const int entries = ReportedPaletteEntries(*device, answered);
  std::printf("colour_mode=%s\n", ModeName(mode));
  std::printf("palette_entries_reported=%d\ndevice_attributes_answered=%d\n", entries,
              answered ? 1 : 0);
  std::printf("terminfo_colours=%d\nterminfo_rgb=%d\nterminfo_bce=%d\nterminfo_short_moves=%d\n",
              terminfo.colours, terminfo.rgb ? 1 : 0, terminfo.backgroundColourErase ? 1 : 0,
              terminfo.ansiShortMoves ? 1 : 0);
  if (const auto size = device->WindowSize()) {
    std::printf("columns=%d\nrows=%d\n", size->columns, size->rows);
  }
  return 0;
}
