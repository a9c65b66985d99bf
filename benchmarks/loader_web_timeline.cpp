// The intro's timeline in the web page, event by event: reads what
// web_timeline.js recorded in chromium (each screen the program handed
// over, each frame's start) and sets each event of the designed timeline
// (intro_timeline.h) against the frame it was drawn in: the first frame
// that began after the screen showing it, or a later event, was handed
// over. Lateness counts from the program's start in the page.
//
//   loader_web_timeline <recording>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "benchmarks/intro_timeline.h"
#include "platform/common/cp437.h"
#include "platform/headless/headless_machine.h"

namespace {

struct Present {
  double at;  // ms on the page's clock
  velko::bench::ScreenKeys keys;
};

int HexDigit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: loader_web_timeline <recording>\n");
    return 2;
  }
  std::ifstream file(argv[1]);
  // The VGA's colours as the page draws them: the default palette.
  velko::HeadlessMachine vga;
  uint32_t rgb[16];
  for (uint8_t colour = 0; colour < 16; ++colour) rgb[colour] = vga.ColourRgb(colour);
  double started = -1;
  std::vector<double> frames;
  std::vector<Present> presents;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string kind;
    double at = 0;
    fields >> kind >> at;
    if (kind == "started") started = at;
    if (kind == "frame") frames.push_back(at);
    if (kind == "present") {
      std::string hex;
      fields >> hex;
      if (hex.size() != 80 * 25 * 4) continue;
      Present present{at, {}};
      for (size_t i = 0; i < present.keys.size(); ++i) {
        const int character = HexDigit(hex[4 * i]) * 16 + HexDigit(hex[4 * i + 1]);
        const int attribute = HexDigit(hex[4 * i + 2]) * 16 + HexDigit(hex[4 * i + 3]);
        present.keys[i] = velko::bench::CellKey(
            velko::Cp437ToUnicode(static_cast<uint8_t>(character)), rgb[attribute & 0x0F]);
      }
      presents.push_back(present);
    }
  }
  if (started < 0 || frames.empty() || presents.empty()) {
    std::printf("the recording holds no run of the intro\n");
    return 1;
  }
  const velko::bench::DesignedTimeline designed = velko::bench::PlayDesignedTimeline();
  if (designed.matcherDisagreements != 0) {
    std::printf("the matcher places %zu of %zu designed events off their moment\n",
                designed.matcherDisagreements, designed.events.size());
    return 1;
  }
  // Each frame shows the last screen handed over before it began.
  velko::bench::TimelineReplay replay(designed);
  size_t next = 0;
  for (double frame : frames) {
    if (next >= presents.size() || presents[next].at >= frame) continue;
    while (next + 1 < presents.size() && presents[next + 1].at < frame) ++next;
    replay.See(presents[next].keys, (frame - started) * 1000);
    ++next;
  }
  replay.Report("web", "frames after the program's start in the page");
  return 0;
}
