#include "platform/terminal/terminal_palette.h"

#include <gtest/gtest.h>

namespace velko {
namespace {

TerminalReport Entry(uint8_t index, uint32_t rgb) {
  return TerminalReport{TerminalReport::Kind::kPaletteColour, index, rgb};
}
const TerminalReport kDeviceAttributes{TerminalReport::Kind::kDeviceAttributes};

// The VGA's 16 text colours by PC colour number.
constexpr std::array<uint32_t, 16> kVga = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

TEST(TerminalPalette, QueriesEveryEntryThenTheDeviceAttributes) {
  const std::string queries = TerminalPalette::Queries();
  EXPECT_EQ(queries.substr(0, 16), "\x1b]4;0;?\x07\x1b]4;1;?\x07");
  EXPECT_NE(queries.find("\x1b]4;15;?\x07"), std::string::npos);
  EXPECT_EQ(queries.substr(queries.size() - 3), "\x1b[c");
}

TEST(TerminalPalette, UsableOnceEveryEntryIsReportedAndPutBackAsFound) {
  TerminalPalette palette;
  for (uint8_t i = 0; i < 15; ++i) palette.Take(Entry(i, 0x010101 * i));
  palette.Take(Entry(3, 0xABCDEF));  // a second answer for an entry does not count
  EXPECT_FALSE(palette.Usable());
  EXPECT_EQ(palette.Restore(), "");
  palette.Take(Entry(15, 0xFFFFFF));
  palette.Take(Entry(16, 0x123456));  // beyond the 16: not ours
  EXPECT_TRUE(palette.Usable());
  EXPECT_FALSE(palette.Answered());
  palette.Take(kDeviceAttributes);
  EXPECT_TRUE(palette.Answered());
  // Each entry back to the colour it reported, the repeated answer ignored.
  const std::string restore = palette.Restore();
  EXPECT_EQ(restore.substr(0, 20), "\x1b]4;0;rgb:00/00/00\x1b\\");
  EXPECT_NE(restore.find("\x1b]4;3;rgb:03/03/03\x1b\\"), std::string::npos);
  EXPECT_NE(restore.find("\x1b]4;15;rgb:ff/ff/ff\x1b\\"), std::string::npos);
  EXPECT_EQ(std::count(restore.begin(), restore.end(), ']'), 16);
}

TEST(TerminalPalette, FollowsTheDacSendingOnlyChangedEntries) {
  TerminalPalette palette;
  std::string out;
  palette.Follow(kVga, out);
  // PC colour 1 (blue) is ANSI entry 4, PC 12 (light red) entry 9.
  EXPECT_NE(out.find("\x1b]4;4;rgb:00/00/aa\x1b\\"), std::string::npos);
  EXPECT_NE(out.find("\x1b]4;9;rgb:ff/55/55\x1b\\"), std::string::npos);
  EXPECT_EQ(out.find("\x1b]4;1;rgb:00/00/aa"), std::string::npos);
  out.clear();
  palette.Follow(kVga, out);
  EXPECT_EQ(out, "");
  std::array<uint32_t, 16> faded = kVga;
  faded[6] = 0x552A00;  // brown at half
  palette.Follow(faded, out);
  EXPECT_EQ(out, "\x1b]4;3;rgb:55/2a/00\x1b\\");
  out.clear();
  palette.Forget();
  palette.Follow(faded, out);
  EXPECT_EQ(std::count(out.begin(), out.end(), ']'), 16);
}

}  // namespace
}  // namespace velko
