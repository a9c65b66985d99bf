// Run inside a terminal emulator by the terminal matrix: prints, one
// "name=value" a line, what the programs would find there: the colour mode
// they choose from TERM, COLORTERM and terminfo, and the window size.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/terminal/colour_modes.h"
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

}  // namespace

int main() {
  const velko::TerminfoColours terminfo = velko::ReadTerminfoColours(STDOUT_FILENO);
  const velko::ColourMode mode = velko::DetectColourMode(
      std::getenv("COLORTERM"), std::getenv("TERM"), terminfo.rgb, terminfo.colours);
  std::printf("colour_mode=%s\n", ModeName(mode));
  std::printf("terminfo_colours=%d\nterminfo_rgb=%d\nterminfo_bce=%d\n", terminfo.colours,
              terminfo.rgb ? 1 : 0, terminfo.backgroundColourErase ? 1 : 0);
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    std::printf("columns=%d\nrows=%d\n", size.ws_col, size.ws_row);
  }
  return 0;
}
