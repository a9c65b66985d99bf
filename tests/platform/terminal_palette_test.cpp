/*
 * Drives a TerminalPalette through its life with scripted reports: asking for the terminal's
 * colours, putting them back, following the DAC, and checking that a written colour took. Reports
 * go in through Take, and the escape sequences that come out are compared as text. Colours to
 * follow are given by PC colour number but written by ANSI entry number, so the expected indices
 * differ from the array positions. The check depends on earlier steps: the reported colours must
 * be in and a differing one written before there is anything to ask about.
 */
#include "platform/terminal/terminal_palette.h"

#include <gtest/gtest.h>

#include <vector>

namespace velko {
namespace {

// The index is the terminal's ANSI entry, not the PC colour number; rgb is 0xRRGGBB.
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
  // One query for a single-digit entry is 8 bytes, so 16 bytes cover entries 0 and 1.
  EXPECT_EQ(queries.substr(0, 16), "\x1b]4;0;?\x07\x1b]4;1;?\x07");
  EXPECT_NE(queries.find("\x1b]4;15;?\x07"), std::string::npos);
  EXPECT_EQ(queries.substr(queries.size() - 3), "\x1b[c");
}

TEST(TerminalPalette, UsableOnceEveryEntryIsReportedAndPutBackAsFound) {
  TerminalPalette palette;
  // Stops at 14 to leave one entry missing: a partly reported palette is not usable and restores
  // nothing. The factor repeats i in all three channels, so entry 3 becomes 03/03/03.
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
  // A sequence here holds a single ']', so counting them counts the entries written.
  EXPECT_EQ(std::count(restore.begin(), restore.end(), ']'), 16);
}

TEST(TerminalPalette, FollowsTheDacSendingOnlyChangedEntries) {
  TerminalPalette palette;
  std::string out;
  palette.Follow(kVga, out);
  // PC colour 1 (blue) is ANSI entry 4, PC 12 (light red) entry 9.
  EXPECT_NE(out.find("\x1b]4;4;rgb:00/00/aa\x1b\\"), std::string::npos);
  EXPECT_NE(out.find("\x1b]4;9;rgb:ff/55/55\x1b\\"), std::string::npos);
  // Blue under its PC number would land on ANSI red, so the untranslated index must not appear.
  EXPECT_EQ(out.find("\x1b]4;1;rgb:00/00/aa"), std::string::npos);
  out.clear();
  palette.Follow(kVga, out);
  EXPECT_EQ(out, "");
  std::array<uint32_t, 16> faded = kVga;
  faded[6] = 0x552A00;  // brown at half
  palette.Follow(faded, out);
  // PC and ANSI numbers swap bits 0 and 2: PC 6 is binary 110, which becomes 011, entry 3.
  EXPECT_EQ(out, "\x1b]4;3;rgb:55/2a/00\x1b\\");
  out.clear();
  // Drops the memory of what was sent, so the same colours go out again in full.
  palette.Forget();
  palette.Follow(faded, out);
  EXPECT_EQ(std::count(out.begin(), out.end(), ']'), 16);
}

// A palette with xterm's 16 colours reported.
TerminalPalette XtermsPalette() {
  // In ANSI order, unlike kVga: entry 1 is red and entry 4 blue.
  constexpr std::array<uint32_t, 16> xterm = {
      0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
      0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  TerminalPalette palette;
  for (uint8_t i = 0; i < 16; ++i) palette.Take(Entry(i, xterm[i]));
  palette.Take(kDeviceAttributes);
  return palette;
}

TEST(TerminalPalette, AsksAgainForTheFirstEntryWrittenToAnotherColour) {
  TerminalPalette palette = XtermsPalette();
  std::string out;
  EXPECT_EQ(palette.CheckQuery(2), "");  // nothing written yet
  std::array<uint32_t, 16> colours = kVga;
  colours[0] = 0x000000;  // entry 0 as found: it would show nothing
  palette.Follow(colours, out);
  // Entry 1, ANSI red, is PC colour 4: AA0000 where xterm has CD0000.
  EXPECT_EQ(palette.CheckQuery(2), "\x1b]4;1;?\x07");
  EXPECT_EQ(palette.Check(), PaletteCheck::kAsked);
  EXPECT_EQ(palette.CheckQuery(3), "");  // once
}

TEST(TerminalPalette, TheCheckSaysWhetherTheWriteTook) {
  struct Case {
    const char* terminal;
    std::vector<TerminalReport> reports;  // after the check was asked
    PaletteCheck check;
  };
  // Entry 1 was reported as CD0000 and written as AA0000. A90001 is one step off in red and in
  // blue yet counts as taken, so an exact match is not required. An answer for entry 2 settles
  // nothing while the fence is still to come.
  const Case cases[] = {
      {"xterm: the colour written", {Entry(1, 0xAA0000), kDeviceAttributes}, PaletteCheck::kTook},
      {"a terminal that keeps fewer bits rounds", {Entry(1, 0xA90001)}, PaletteCheck::kTook},
      {"zutty, pterm: its own colour still", {Entry(1, 0xCD0000)}, PaletteCheck::kIgnored},
      {"no answer by the fence", {kDeviceAttributes}, PaletteCheck::kIgnored},
      {"another entry is no answer", {Entry(2, 0x00AA00)}, PaletteCheck::kAsked},
  };
  for (const Case& c : cases) {
    TerminalPalette palette = XtermsPalette();
    std::string out;
    palette.Follow(kVga, out);
    ASSERT_FALSE(palette.CheckQuery(2).empty());
    for (const TerminalReport& report : c.reports) palette.Take(report);
    EXPECT_EQ(palette.Check(), c.check) << c.terminal;
  }
}

}  // namespace
}  // namespace velko
