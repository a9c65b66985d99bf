/*
 * Feeds scripted terminal reports to a TerminalCursorStyle and compares the bytes it builds for
 * putting the cursor back, with no terminal involved. Take receives the reports in arrival order,
 * and Restore turns what they add up to into one CSI n SP q sequence. The device attributes
 * answers divide that order into stretches: the first holds the style found, and the one that ends
 * at the probe's fence holds what style 0 gives. A style report outside its stretch must not alter
 * the result.
 */
#include "platform/terminal/terminal_cursor_style.h"

#include <gtest/gtest.h>

#include <vector>

namespace velko {
namespace {

TerminalReport Style(uint8_t style) {
  TerminalReport report;
  report.kind = TerminalReport::Kind::kCursorStyle;
  report.cursorStyle = style;
  return report;
}
// Serves as the fence in the scripted sequences: a style that has not been reported before it
// counts as unanswered.
const TerminalReport kDeviceAttributes{TerminalReport::Kind::kDeviceAttributes};
// Belongs to another request; put among the style reports, it must neither count as an answer nor
// end a stretch.
const TerminalReport kPaletteEntry{TerminalReport::Kind::kPaletteColour, 3, 0xCDCD00};

// Query carries no device attributes request of its own, while DefaultProbe ends with one, after
// selecting style 0 and asking for the style again.
TEST(TerminalCursorStyle, AsksWithDecrqssAndProbesWhatTheDefaultGives) {
  EXPECT_EQ(TerminalCursorStyle::Query(), "\x1bP$q q\x1b\\");
  EXPECT_EQ(TerminalCursorStyle::DefaultProbe(), "\x1b[0 q\x1bP$q q\x1b\\\x1b[c");
}

// What each terminal answered (measured in each: the style at the start, then
// after CSI 0 SP q), and what puts its cursor back as found.
TEST(TerminalCursorStyle, PutsBackTheStyleFoundOrTheDefaultWhereTheDefaultIsIt) {
  struct Case {
    const char* terminal;
    std::vector<TerminalReport> reports;  // in the order they came
    const char* restore;
  };
  // Style 0 goes back where the probe showed that it gives the style found, where nothing was
  // found, and where a found 1 has no probe answer to compare with. Otherwise the found number
  // does: 5 found and 1 after the probe differ, so 5 is sent, but 1 and 1 agree, so 0 is.
  const Case cases[] = {
      {"xterm: steady block, 0 is a blinking block",
       {Style(2), kPaletteEntry, kDeviceAttributes, Style(1), kDeviceAttributes},
       "\x1b[2 q"},
      {"xterm with a bar set before: the bar",
       {Style(5), kDeviceAttributes, Style(1), kDeviceAttributes},
       "\x1b[5 q"},
      {"VTE: its default reported as 0",
       {Style(0), kDeviceAttributes, Style(0), kDeviceAttributes},
       "\x1b[0 q"},
      {"kitty: its configured default reported as 1, and 0 gives it back",
       {Style(1), kDeviceAttributes, Style(1), kDeviceAttributes},
       "\x1b[0 q"},
      {"kitty with a steady block set before",
       {Style(2), kDeviceAttributes, Style(1), kDeviceAttributes},
       "\x1b[2 q"},
      {"no answer (rxvt-unicode, st, alacritty, konsole)",
       {kDeviceAttributes, kDeviceAttributes},
       "\x1b[0 q"},
      {"the style found, before the probe's answer came",
       {Style(2), kDeviceAttributes},
       "\x1b[2 q"},
      {"the style found, the probe refused",
       {Style(2), kDeviceAttributes, kDeviceAttributes},
       "\x1b[2 q"},
      {"a blinking block found, before the probe's answer came: 0, which is one to xterm "
       "and kitty's own default",
       {Style(1), kDeviceAttributes},
       "\x1b[0 q"},
      {"a blinking block found, the probe refused",
       {Style(1), kDeviceAttributes, kDeviceAttributes},
       "\x1b[0 q"},
      {"VTE with a blinking block set before: 0 would give its default",
       {Style(1), kDeviceAttributes, Style(0), kDeviceAttributes},
       "\x1b[1 q"},
      {"an answer only to the probe: nothing found",
       {kDeviceAttributes, Style(1), kDeviceAttributes},
       "\x1b[0 q"},
      {"a second answer before the device attributes does not count",
       {Style(2), Style(1), kDeviceAttributes, Style(1), kDeviceAttributes},
       "\x1b[2 q"},
      {"answers after the probe's device attributes are none of ours",
       {Style(2), kDeviceAttributes, kDeviceAttributes, Style(2)},
       "\x1b[2 q"},
  };
  for (const Case& c : cases) {
    TerminalCursorStyle style;
    for (const TerminalReport& report : c.reports) style.Take(report);
    EXPECT_EQ(style.Restore(), c.restore) << c.terminal;
  }
}

TEST(TerminalCursorStyle, TheProbesAnswerComesBeforeItsOwnFenceWhereverThatIs) {
  // Another request (the palette check) went between the start's and the
  // probe: the probe's answer comes after the second device attributes.
  TerminalCursorStyle style;
  // With the fence at the third answer, Style(0) after the second is the probe's. Had the fence
  // stayed at the second, the found 1 would have nothing to compare with and Restore would give 0.
  style.SetProbeFence(3);
  for (const TerminalReport& report :
       {Style(1), kDeviceAttributes, kDeviceAttributes, Style(0), kDeviceAttributes, Style(2)}) {
    style.Take(report);
  }
  EXPECT_EQ(style.Restore(), "\x1b[1 q");  // VTE-like: 0 gives another style than found
}

TEST(TerminalCursorStyle, CountsTheDeviceAttributesAnswers) {
  TerminalCursorStyle style;
  EXPECT_EQ(style.DeviceAttributesAnswers(), 0u);
  style.Take(Style(2));
  style.Take(kPaletteEntry);
  EXPECT_EQ(style.DeviceAttributesAnswers(), 0u);
  style.Take(kDeviceAttributes);
  style.Take(kDeviceAttributes);
  EXPECT_EQ(style.DeviceAttributesAnswers(), 2u);
}

}  // namespace
}  // namespace velko
