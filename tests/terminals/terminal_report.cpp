// Run inside a terminal emulator by the terminal matrix: prints, one
// "name=value" a line, what the programs would find there: the colour mode
// they choose from TERM, COLORTERM and terminfo, the colour path the
// emulator's answers give (a 24-bit colour kept, a palette that is reported
// and takes writes), and the window size.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/colour_modes.h"
#include "platform/terminal/colour_path.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_cursor_style.h"
#include "platform/terminal/terminal_device.h"
#include "platform/terminal/terminal_palette.h"
#include "platform/terminal/terminfo_profile.h"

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

// Reads the terminal's answers until the fence-th device attributes (or a
// second) came, handing each report to take.
template <typename Take>
bool AwaitDeviceAttributes(velko::TerminalDevice& device, velko::KeyDecoder& decoder,
                           unsigned fence, unsigned& answers, Take take) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (answers < fence && std::chrono::steady_clock::now() < deadline) {
    pollfd fd{device.Descriptor(), POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    std::string bytes;
    device.ReadAvailable(bytes);
    std::vector<velko::DecodedKey> keys;
    decoder.Feed(bytes, 0, keys);
    for (const velko::DecodedKey& key : keys) {
      if (key.report.kind == velko::TerminalReport::Kind::kDeviceAttributes) ++answers;
      take(key.report);
    }
  }
  return answers >= fence;
}

struct Probe {
  int paletteEntries = 0;
  bool answered = false;
  bool directColourKept = false;
  velko::PaletteCheck check = velko::PaletteCheck::kNotMade;
};

// Asks as the programs ask: whether a 24-bit colour is kept, and the
// palette; where the palette is the way, writes the VGA's colours, asks one
// entry again, and puts the palette back.
Probe ProbeTerminal(velko::TerminalDevice& device) {
  constexpr std::array<uint32_t, 16> kVga = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  device.EnterRawMode();
  device.Queue(velko::DirectColourProbe::Query() + velko::TerminalPalette::Queries());
  device.Drain(1000);
  velko::TerminalPalette palette;
  velko::DirectColourProbe direct;
  velko::KeyDecoder decoder;
  Probe probe;
  unsigned answers = 0;
  auto take = [&](const velko::TerminalReport& report) {
    if (report.kind == velko::TerminalReport::Kind::kPaletteColour) ++probe.paletteEntries;
    palette.Take(report);
    direct.Take(report);
  };
  probe.answered = AwaitDeviceAttributes(device, decoder, 1, answers, take);
  probe.directColourKept = direct.Kept();
  if (palette.Usable() && !probe.directColourKept) {
    std::string out;
    palette.Follow(kVga, out);
    out += palette.CheckQuery(2) + velko::kDeviceAttributesRequest;
    device.Queue(out);
    device.Drain(1000);
    AwaitDeviceAttributes(device, decoder, 2, answers, take);
    device.Queue(palette.Restore());
    device.Drain(1000);
    probe.check = palette.Check();
  }
  device.RestoreMode();
  return probe;
}

}  // namespace

int main() {
  std::string error;
  std::unique_ptr<velko::TerminalDevice> device = velko::TerminalDevice::Open(error);
  if (!device) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const velko::TerminfoFacts terminfo = velko::ReadTerminfo(device->Descriptor());
  const velko::ColourMode mode =
      velko::ProfileFromTerminfo(terminfo, std::getenv("COLORTERM"), std::getenv("TERM"))
          .colourMode;
  const Probe probe = ProbeTerminal(*device);
  const velko::ColourMode path =
      mode == velko::ColourMode::kTrueColour
          ? mode
          : velko::ChooseColourMode(mode, probe.directColourKept, probe.paletteEntries >= 16,
                                    probe.check);
  std::printf("colour_mode=%s\ncolour_path=%s\n", ModeName(mode), ModeName(path));
  std::printf("palette_entries_reported=%d\ndevice_attributes_answered=%d\n", probe.paletteEntries,
              probe.answered ? 1 : 0);
  std::printf("direct_colour_kept=%d\npalette_write_took=%d\n", probe.directColourKept ? 1 : 0,
              probe.check == velko::PaletteCheck::kTook ? 1 : 0);
  std::printf("terminfo_colours=%d\nterminfo_rgb=%d\nterminfo_bce=%d\nterminfo_short_moves=%d\n",
              terminfo.colours, terminfo.rgb ? 1 : 0, terminfo.backgroundColourErase ? 1 : 0,
              terminfo.shortMoves ? 1 : 0);
  if (const auto size = device->WindowSize()) {
    std::printf("columns=%d\nrows=%d\n", size->columns, size->rows);
  }
  return 0;
}
