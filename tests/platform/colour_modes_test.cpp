/*
 * Checks how a terminal's colour ability is detected and how RGB colours are turned into its
 * escape parameters. Detection picks one of three modes; the nearest-colour functions then map an
 * RGB value to the 256-colour or 16-colour palette, and AppendColourParameters writes the result
 * as text. The VGA palette serves as common input, and a plain search confirms the 256-colour
 * mapping independently.
 */
#include "platform/terminal/colour_modes.h"

#include <gtest/gtest.h>

namespace velko {
namespace {

// The 16 text colours of the VGA's default palette.
constexpr uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

TEST(ColourModes, Detection) {
  struct Case {
    const char* colorterm;
    const char* term;
    bool rgb;
    int colours;
    ColourMode mode;
  };
  // The columns disagree on purpose: "truecolor" wins over a count of 8, and a name with
  // "256color" suffices when the count is 0. "yes" promises nothing, and null pointers must be
  // accepted.
  const Case cases[] = {
      {"truecolor", "xterm", false, 8, ColourMode::kTrueColour},
      {"24bit", nullptr, false, 0, ColourMode::kTrueColour},
      {nullptr, "xterm-direct", true, 16777216, ColourMode::kTrueColour},
      {nullptr, "xterm-256color", false, 256, ColourMode::k256},
      {"", "screen-256color", false, 0, ColourMode::k256},  // no terminfo entry found
      {"yes", "xterm", false, 8, ColourMode::k16},
      {nullptr, "linux", false, 8, ColourMode::k16},
      {nullptr, nullptr, false, 0, ColourMode::k16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectColourMode(c.colorterm, c.term, c.rgb, c.colours), c.mode)
        << (c.colorterm ? c.colorterm : "-") << " " << (c.term ? c.term : "-");
  }
}

TEST(ColourModes, VgaColoursInThe256ColourCube) {
  // Cube levels 0, 95, 135, 175, 215, 255 (index 16 + 36r + 6g + b); greys
  // 8 + 10i at 232 + i.
  const uint8_t expected[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                240, 63, 83, 87, 203, 207, 227, 231};
  // Two worked entries: 0xAA5500 is 170, 85, 0, nearest to levels 175, 95, 0, so 16 + 36 * 3 + 6 *
  // 1 = 130. 0xAAAAAA is nearer to grey 168 than to cube level 175, so 232 + 16 = 248.
  for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(Nearest256(kVga[i]), expected[i]) << i;
  EXPECT_EQ(Nearest256(0x808080), 244);                      // grey ramp 128
  EXPECT_EQ(Nearest256(0x5F87AF), 16 + 36 * 1 + 6 * 2 + 3);  // exactly a cube entry
}

TEST(ColourModes, NearestOf256IsTheNearestByDistance) {
  // Against a plain search over entries 16-255 (lowest index on a tie).
  auto level = [](unsigned i) { return i == 0 ? 0u : 55u + 40u * i; };
  auto entry = [&](unsigned index) -> uint32_t {
    if (index >= 232) {
      const uint32_t v = 8 + 10 * (index - 232);
      return (v << 16) | (v << 8) | v;
    }
    // Undoes the index formula: 67 gives i = 51, digits 1, 2, 3 and so levels 95, 135, 175.
    const unsigned i = index - 16;
    return (level(i / 36) << 16) | (level(i / 6 % 6) << 8) | level(i % 6);
  };
  auto distance = [](uint32_t a, uint32_t b) {
    int sum = 0;
    for (int shift : {16, 8, 0}) {
      // Both parts become int before the subtraction, so a negative difference does not wrap
      // around.
      const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
      sum += d * d;
    }
    return sum;
  };
  // The step is 0x071623, which moves red, green and blue together and samples the colour space at
  // 37 points.
  for (uint32_t rgb = 0; rgb < 0x1000000; rgb += 0x010305 * 7 + 0x000100) {
    unsigned best = 16;
    for (unsigned i = 17; i < 256; ++i) {
      if (distance(rgb, entry(i)) < distance(rgb, entry(best))) best = i;
    }
    // Distances are compared, not indexes, so another entry at equal distance passes.
    ASSERT_EQ(distance(rgb, entry(Nearest256(rgb))), distance(rgb, entry(best))) << std::hex << rgb;
  }
}

TEST(ColourModes, SixteenColoursUseThePcNumberWithRedAndBlueSwapped) {
  for (uint8_t i = 0; i < 16; ++i) EXPECT_EQ(Nearest16(kVga[i]), i);
  EXPECT_EQ(Nearest16(0x0F0F0F), 0);  // a faded colour goes to the nearest one
  EXPECT_EQ(Nearest16(0xA05A0A), 6);
  struct Case {
    uint8_t pc;
    uint8_t ansi;
  };
  // Bits 0 and 2 change places, while green (2) and bright (8) stay: 6 is 4 + 2 and becomes 1 + 2
  // = 3.
  const Case cases[] = {{0, 0}, {1, 4},  {2, 2},   {3, 6},   {4, 1},  {5, 5},   {6, 3},   {7, 7},
                        {8, 8}, {9, 12}, {10, 10}, {11, 14}, {12, 9}, {13, 13}, {14, 11}, {15, 15}};
  for (const Case& c : cases) EXPECT_EQ(AnsiFromPcColour(c.pc), c.ansi) << int(c.pc);
}

TEST(ColourModes, SgrParametersForEachMode) {
  struct Case {
    ColourMode mode;
    bool foreground;
    uint32_t rgb;
    const char* parameters;
  };
  // In 16-colour mode the base is 30 or 40, or 90 or 100 for bright colours. 0xFFFF55 is PC colour
  // 14, ANSI 11, so 90 + 3 = 93.
  const Case cases[] = {
      {ColourMode::kTrueColour, true, 0xFF5555, "38;2;255;85;85"},
      {ColourMode::kTrueColour, false, 0x0000AA, "48;2;0;0;170"},
      {ColourMode::k256, true, 0xAA5500, "38;5;130"},
      {ColourMode::k256, false, 0x000000, "48;5;16"},
      {ColourMode::k16, true, 0xFFFF55, "93"},   // yellow: bright foreground
      {ColourMode::k16, true, 0xAA0000, "31"},   // red
      {ColourMode::k16, true, 0x5555FF, "94"},   // light blue
      {ColourMode::k16, false, 0x0000AA, "44"},  // blue background
      {ColourMode::k16, false, 0x555555, "100"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendColourParameters(out, c.mode, c.foreground, c.rgb);
    EXPECT_EQ(out, c.parameters);
  }
}

}  // namespace
}  // namespace velko
