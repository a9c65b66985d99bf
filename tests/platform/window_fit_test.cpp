/*
 * Checks how a terminal window of some size relates to the 80x25 screen: which corner of it is
 * visible, whether the hidden cells hold anything worth seeing, what the screen reads as plain
 * text, and which sequence asks for another window size. The visible area computed from a size is
 * what the ink check takes as its input.
 */
#include "platform/terminal/window_fit.h"

#include <gtest/gtest.h>

namespace velko {
namespace {

constexpr uint32_t kBlack = 0x000000;

TEST(WindowFit, TheVisibleAreaIsTheWindowsCornerOfTheScreen) {
  struct Case {
    int columns, rows;
    unsigned visibleColumns, visibleRows;
  };
  // Each dimension is capped on its own: 132x50 gives 80x25, while 100x10 gives 80x10. A size of
  // 0x0 counts as the full screen, not as an empty area.
  const Case cases[] = {{80, 25, 80, 25}, {80, 24, 80, 24},  {132, 50, 80, 25},
                        {40, 30, 40, 25}, {100, 10, 80, 10}, {0, 0, 80, 25}};
  for (const Case& c : cases) {
    const VisibleArea area = VisibleAreaFor(c.columns, c.rows);
    EXPECT_EQ(area.columns, c.visibleColumns) << c.columns << "x" << c.rows;
    EXPECT_EQ(area.rows, c.visibleRows) << c.columns << "x" << c.rows;
  }
}

TEST(WindowFit, EverythingShowsWhileTheCellsOutOfSightAreBlank) {
  struct Case {
    const char* name;
    void (*change)(Frame&);
    bool showsEverything;  // in a window of 80x24
  };
  const Case cases[] = {
      {"blank screen", [](Frame&) {}, true},
      {"ink on the 24th row", [](Frame& f) { f.At(79, 23).character = 'x'; }, true},
      {"ink on the 25th row", [](Frame& f) { f.At(0, 24).character = 'x'; }, false},
      {"a full block on the 25th row", [](Frame& f) { f.At(40, 24).character = 0xDB; }, false},
      {"NUL, space and no-break space there",
       [](Frame& f) {
         f.At(0, 24).character = 0x00;
         f.At(1, 24).character = 0xFF;
         // A foreground colour on a cell without ink changes nothing visible, unlike the
         // background two cases below.
         f.At(2, 24).foreground = 0xFFFFFF;
       },
       true},
      {"a coloured blank there", [](Frame& f) { f.At(5, 24).background = 0x0000AA; }, false},
      {"a blinking blank there", [](Frame& f) { f.At(5, 24).blink = true; }, true},
  };
  for (const Case& c : cases) {
    Frame frame;
    c.change(frame);
    EXPECT_EQ(ShowsEverything(frame, VisibleAreaFor(80, 24), kBlack), c.showsEverything) << c.name;
    // With 25 rows nothing is out of sight, so the answer is true whatever the case changed.
    EXPECT_TRUE(ShowsEverything(frame, VisibleAreaFor(80, 25), kBlack)) << c.name;
  }
  // Columns out of sight in a narrow window.
  Frame frame;
  // Columns count from 0, so this is the 61st: hidden at width 60, visible at 61.
  frame.At(60, 0).character = 'x';
  EXPECT_FALSE(ShowsEverything(frame, VisibleAreaFor(60, 25), kBlack));
  EXPECT_TRUE(ShowsEverything(frame, VisibleAreaFor(61, 25), kBlack));
}

TEST(WindowFit, PlainTextHasTheRowsWithInkWithoutTrailingBlanks) {
  const GlyphTable glyphs = GlyphTable::Utf8();
  Frame frame;
  EXPECT_EQ(PlainTextRows(frame, glyphs), "");
  const char saved[] = "Application Saved!";
  for (unsigned i = 0; saved[i]; ++i) frame.At(i, 2).character = static_cast<uint8_t>(saved[i]);
  frame.At(3, 4).character = 0xC9;  // a box corner
  // Rows 0 and 1 and those after row 4 are left out, but the blank row 3 between the inked ones
  // stays as an empty line. Leading blanks stay too, so the corner keeps its column 3.
  EXPECT_EQ(PlainTextRows(frame, glyphs), "Application Saved!\r\n\r\n   \u2554\r\n");
}

TEST(WindowFit, WindowSizeRequestIsXtermsWindowOperation) {
  // The sequence takes rows before columns, the reverse of the argument order.
  EXPECT_EQ(WindowSizeRequest(80, 25), "\x1b[8;25;80t");
  EXPECT_EQ(WindowSizeRequest(132, 24), "\x1b[8;24;132t");
}

}  // namespace
}  // namespace velko
