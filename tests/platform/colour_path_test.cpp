/*
 * Checks how the terminal's colour path is chosen, from the question sent to the terminal to the
 * mode that results. A probe asks for a colour back and takes a report, which tells whether the
 * terminal kept it. That answer, the mode announced, whether a palette was reported and the state
 * of the palette check then go into ChooseColourMode. Both parts are tested through tables of
 * terminals, without a real terminal.
 */
#include "platform/terminal/colour_path.h"

#include <gtest/gtest.h>

namespace velko {
namespace {

TerminalReport Rendition(bool direct, uint32_t rgb) {
  TerminalReport report;
  report.kind = TerminalReport::Kind::kRendition;
  report.directForeground = direct;
  report.rgb = rgb;
  return report;
}

TEST(DirectColourProbe, SetsAColourAsksItBackAndResetsWithoutWritingACharacter) {
  // The colour 1;2;3 is the 0x010203 that the next test takes as kept. The request for the current
  // rendition must stand between setting the colour and the last reset, or the reply would
  // describe the reset state.
  EXPECT_EQ(DirectColourProbe::Query(), "\x1b[0;38;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m");
}

TEST(DirectColourProbe, KeptOnlyWhereTheTerminalReportsThatVeryColour) {
  struct Case {
    const char* terminal;
    TerminalReport report;
    bool kept;
  };
  const Case cases[] = {
      {"xterm, kitty: the colour", Rendition(true, 0x010203), true},
      {"mlterm: its nearest of 256 colours", Rendition(false, 0), false},
      {"another 24-bit colour is not ours", Rendition(true, 0x000000), false},
      {"a palette entry of that colour says nothing",
       TerminalReport{TerminalReport::Kind::kPaletteColour, 1, 0x010203}, false},
  };
  for (const Case& c : cases) {
    // A new probe for each case, so a report taken earlier cannot count for a later terminal.
    DirectColourProbe probe;
    probe.Take(c.report);
    EXPECT_EQ(probe.Kept(), c.kept) << c.terminal;
  }
}

TEST(ChooseColourMode, DirectColourFirstThenAPaletteThatTakesWritesThenTheNearest) {
  using enum ColourMode;
  struct Case {
    const char* terminal;
    ColourMode announced;
    bool kept;
    bool paletteReported;
    PaletteCheck check;
    ColourMode chosen;
  };
  // A kept colour wins even where only 16 colours were announced. Failing that, a reported palette
  // is used while the check is not made, asked or passed; kIgnored falls back to the announced
  // mode.
  const Case cases[] = {
      {"COLORTERM=truecolor (VTE, konsole, alacritty)", kTrueColour, false, false,
       PaletteCheck::kNotMade, kTrueColour},
      {"xterm: keeps the colour, also reports its palette", k16, true, true, PaletteCheck::kNotMade,
       kTrueColour},
      {"kitty under TERM=xterm-256color", k256, true, true, PaletteCheck::kNotMade, kTrueColour},
      {"rxvt-unicode, st, mlterm: the palette, until a write is checked", k256, false, true,
       PaletteCheck::kNotMade, kPalette},
      {"the same, check asked", k256, false, true, PaletteCheck::kAsked, kPalette},
      {"the same, the write took", k16, false, true, PaletteCheck::kTook, kPalette},
      {"zutty, pterm: the write ignored, 256 colours", k256, false, true, PaletteCheck::kIgnored,
       k256},
      {"the write ignored, 16 colours", k16, false, true, PaletteCheck::kIgnored, k16},
      {"qterminal: no answer at all", k256, false, false, PaletteCheck::kNotMade, k256},
      {"a vt100: nothing", k16, false, false, PaletteCheck::kNotMade, k16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseColourMode(c.announced, c.kept, c.paletteReported, c.check), c.chosen)
        << c.terminal;
  }
}

}  // namespace
}  // namespace velko
