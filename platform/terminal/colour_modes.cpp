/*
 * Picks how colours are sent to a terminal and turns a colour into the SGR parameters for that
 * choice. The reduced modes search for the smallest squared RGB distance, either to the 256-colour
 * palette, rebuilt here by arithmetic, or to the PC's text colours. PC colour numbers are the
 * common form for the 16-colour modes, and they become ANSI numbers just before they are written.
 */
#include "platform/terminal/colour_modes.h"

#include <string_view>

#include "console/pc_hardware.h"

namespace velko {
namespace {

constexpr uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int Red(uint32_t rgb) { return static_cast<int>((rgb >> 16) & 0xFF); }
int Green(uint32_t rgb) { return static_cast<int>((rgb >> 8) & 0xFF); }
int Blue(uint32_t rgb) { return static_cast<int>(rgb & 0xFF); }

int DistanceSquared(uint32_t a, uint32_t b) {
  const int r = Red(a) - Red(b), g = Green(a) - Green(b), bl = Blue(a) - Blue(b);
  return r * r + g * g + bl * bl;
}

// Takes 16 to 255; a lower index would wrap around in the subtraction below. Index 196 is cube
// entry 180, levels 5, 0, 0, so 0xFF0000; the greys run from 0x080808 at 232 to 0xEEEEEE at 255.
uint32_t Palette256(unsigned index) {
  if (index >= 232) {
    const uint32_t v = 8 + 10 * (index - 232);
    return (v << 16) | (v << 8) | v;
  }
  const unsigned i = index - 16;
  return (uint32_t{kCubeLevels[i / 36]} << 16) | (uint32_t{kCubeLevels[(i / 6) % 6]} << 8) |
         kCubeLevels[i % 6];
}

// The VGA's 16 text colours in the default palette.
uint32_t PcColour(unsigned colour) {
  // Bits 2, 1 and 0 give red, green and blue 0xAA each, and bit 3 adds 0x55 to all three: colour
  // 12 is 0xFF5555.
  auto level = [colour](unsigned bit) -> uint32_t {
    return ((colour >> bit) & 1) * 0xAA + ((colour >> 3) & 1) * 0x55;
  };
  if (colour == 6) return 0xAA5500;  // brown: the palette puts 20 in register 6
  return (level(2) << 16) | (level(1) << 8) | level(0);
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

ColourMode DetectColourMode(const char* colorterm, const char* term, bool terminfoRgb,
                            int terminfoColours) {
  // A null variable is treated as an empty one, since a string_view must not be built from a null
  // pointer.
  const std::string_view ct = colorterm ? colorterm : "";
  if (ct == "truecolor" || ct == "24bit" || terminfoRgb) return ColourMode::kTrueColour;
  const std::string_view t = term ? term : "";
  if (terminfoColours >= 256 || EndsWith(t, "256color")) return ColourMode::k256;
  return ColourMode::k16;
}

uint8_t Nearest256(uint32_t rgb) {
  // The distance is a sum over the channels, so the nearest cube entry takes
  // the nearest level in each channel; the nearest grey is the one nearest
  // the mean of the three. The better of the two wins, the cube on a tie.
  auto nearestLevel = [](int value) {
    unsigned best = 0;
    for (unsigned i = 1; i < 6; ++i) {
      const int d = value - kCubeLevels[i], bestD = value - kCubeLevels[best];
      // The strict comparison keeps the lower level on a tie: 115 lies 20 from both 95 and 135 and
      // takes 95.
      if (d * d < bestD * bestD) best = i;
    }
    return best;
  };
  const unsigned cube =
      16 + 36 * nearestLevel(Red(rgb)) + 6 * nearestLevel(Green(rgb)) + nearestLevel(Blue(rgb));
  const int mean = (Red(rgb) + Green(rgb) + Blue(rgb)) / 3;
  unsigned grey = 232;
  for (unsigned i = 233; i < 256; ++i) {
    // A grey has the same value in its three channels, so the low byte stands for it.
    const int d = mean - static_cast<int>(Palette256(i) & 0xFF);
    const int bestD = mean - static_cast<int>(Palette256(grey) & 0xFF);
    if (d * d < bestD * bestD) grey = i;
  }
  const int cubeDistance = DistanceSquared(rgb, Palette256(cube));
  // The integer mean may sit next to the best grey: look at both neighbours.
  unsigned bestGrey = grey;
  // For 0x0C0D0F the mean 40/3 is cut to 13, as far from 8 as from 18, and the search stays at 8;
  // by the full distance 18 is nearer, 70 against 90. The range check drops 231 and 256, the
  // neighbours past the ramp's ends.
  for (unsigned candidate : {grey - 1, grey + 1}) {
    if (candidate >= 232 && candidate < 256 &&
        DistanceSquared(rgb, Palette256(candidate)) < DistanceSquared(rgb, Palette256(bestGrey))) {
      bestGrey = candidate;
    }
  }
  return static_cast<uint8_t>(DistanceSquared(rgb, Palette256(bestGrey)) < cubeDistance ? bestGrey
                                                                                        : cube);
}

namespace {

// The nearest of the PC colours 0 to count-1.
uint8_t NearestPcColour(uint32_t rgb, unsigned count) {
  unsigned best = 0;
  int bestDistance = DistanceSquared(rgb, PcColour(0));
  for (unsigned colour = 1; colour < count; ++colour) {
    const int d = DistanceSquared(rgb, PcColour(colour));
    // On a tie the lower colour number stays.
    if (d < bestDistance) best = colour, bestDistance = d;
  }
  return static_cast<uint8_t>(best);
}

}  // namespace

uint8_t Nearest16(uint32_t rgb) { return NearestPcColour(rgb, 16); }

// The bright colours are out of reach here, so white becomes 7, the light grey.
uint8_t Nearest8(uint32_t rgb) { return NearestPcColour(rgb, 8); }

uint8_t AnsiFromPcColour(uint8_t pc) { return pc_colour::SwapRedAndBlue(pc); }

void AppendColourParameters(std::string& out, ColourMode mode, bool foreground, uint32_t rgb) {
  switch (mode) {
    case ColourMode::kTrueColour:
      out += foreground ? "38;2;" : "48;2;";
      out += std::to_string(Red(rgb)) + ';' + std::to_string(Green(rgb)) + ';' +
             std::to_string(Blue(rgb));
      return;
    case ColourMode::k256:
      out += foreground ? "38;5;" : "48;5;";
      out += std::to_string(Nearest256(rgb));
      return;
    case ColourMode::k16:
    case ColourMode::kPalette: {
      // In palette mode rgb already holds a PC colour number, and a nearest-colour search would
      // misread it as a very dark blue.
      const uint8_t pc =
          mode == ColourMode::kPalette ? static_cast<uint8_t>(rgb & 0x0F) : Nearest16(rgb);
      const uint8_t ansi = AnsiFromPcColour(pc);
      // Bright colours have their own ranges, 90-97 and 100-107. PC colour 12 is ANSI 9, so it is
      // written as 91 in the foreground and 101 in the background.
      const unsigned base = (ansi & 8) ? (foreground ? 90 : 100) : (foreground ? 30 : 40);
      out += std::to_string(base + (ansi & 7));
      return;
    }
  }
}

}  // namespace velko
