/*
 * Checks the view that a window too small for the 25-row screen gets. Placement picks the first
 * screen row shown, the number of rows and whether a hint is needed, from the ink, the cursor, the
 * window's height and the previous top. That placement then drives the hint's text and the frame
 * drawn, in which the screen's rows move up by the top and the hint takes the row below them.
 */
#include "platform/terminal/window_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velko {
namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint16_t kUnderline = 0x0607;
constexpr uint16_t kHidden = 0x2000;

// A frame with ink ('x') on the rows given and the cursor on cursorRow
// (hidden when -1).
Frame FrameWithInk(const std::vector<unsigned>& inkRows, int cursorRow) {
  Frame frame;
  // The background must match the blank colour later passed to PlaceView, or cells without a
  // character could count as ink.
  for (CellLook& cell : frame.cells) cell.background = kBlack;
  for (unsigned row : inkRows) frame.At(5, row).character = 'x';
  frame.cursorShape = cursorRow < 0 ? kHidden : kUnderline;
  // A hidden cursor still needs a valid row, since -1 would wrap to 255 in the unsigned field; the
  // shape alone marks it hidden.
  frame.cursorRow = static_cast<uint8_t>(cursorRow < 0 ? 0 : cursorRow);
  frame.cursorColumn = 10;
  return frame;
}

// Both ends are included: Rows(0, 24) gives all 25 rows of the screen.
std::vector<unsigned> Rows(unsigned first, unsigned last) {
  std::vector<unsigned> rows;
  for (unsigned row = first; row <= last; ++row) rows.push_back(row);
  return rows;
}

TEST(WindowView, FollowsTheCursorShowsTheInkThatFitsAndHintsAtTheRest) {
  struct Case {
    const char* name;
    std::vector<unsigned> ink;
    int cursorRow;
    unsigned windowRows;
    unsigned previousTop;
    ViewPlacement placement;
  };
  // A hint costs one row, so a window of 24 rows shows 23. With the cursor on row 24 the top is
  // then 24 - 23 + 1 = 2, the smallest that keeps it in sight. Ink on rows 3 to 24 fits in 23 rows
  // without a hint, but only from top 2, as 2 + 23 = 25.
  const Case cases[] = {
      {"a whole window shows everything", Rows(0, 24), 24, 25, 0, {0, 25, false}},
      {"ink that fits: no hint", Rows(2, 19), 10, 23, 0, {0, 23, false}},
      {"ink that fits only lower down: the view moves to it",
       Rows(3, 24),
       -1,
       23,
       0,
       {2, 23, false}},
      {"the title: logo on top, the tagline hidden, the cursor off",
       {0, 1, 9, 11, 24},
       -1,
       23,
       0,
       {0, 22, true}},
      {"the same in 80x20", {0, 1, 9, 11, 24}, -1, 20, 0, {0, 19, true}},
      {"the cursor on the last row pulls the view down", Rows(0, 24), 24, 24, 0, {2, 23, true}},
      {"the cursor within the view keeps it where it was", Rows(0, 24), 10, 24, 2, {2, 23, true}},
      {"the cursor above the view pulls it up, no further", Rows(0, 24), 1, 23, 2, {1, 22, true}},
      {"the cursor below it pulls it down, no further", Rows(0, 24), 20, 23, 0, {0, 22, true}},
      {"the cursor below it, one row more", Rows(0, 24), 22, 23, 0, {1, 22, true}},
      {"a cursor row always in sight, even against the ink",
       {0, 1, 2, 3},
       24,
       23,
       0,
       {3, 22, true}},
  };
  for (const Case& c : cases) {
    const Frame frame = FrameWithInk(c.ink, c.cursorRow);
    const ViewPlacement placement = PlaceView(frame, c.windowRows, c.previousTop, kBlack);
    EXPECT_EQ(placement.top, c.placement.top) << c.name;
    EXPECT_EQ(placement.rows, c.placement.rows) << c.name;
    EXPECT_EQ(placement.hint, c.placement.hint) << c.name;
  }
}

TEST(WindowView, TheHintSaysHowManyRowsAreHiddenAndHowToSeeThem) {
  // The count is 25 less the rows shown, so 23 leaves 2. The top plays no part, and a single row
  // takes the singular.
  EXPECT_EQ(HintText(ViewPlacement{0, 23, true}), "2 rows hidden: make the window 80x25");
  EXPECT_EQ(HintText(ViewPlacement{0, 22, true}), "3 rows hidden: make the window 80x25");
  EXPECT_EQ(HintText(ViewPlacement{0, 24, true}), "1 row hidden: make the window 80x25");
}

TEST(WindowView, TheWindowsFrameHasTheViewsRowsTheHintAndTheCursorMoved) {
  Frame frame = FrameWithInk({}, 12);
  // A different letter in each row, 'a' to 'y', shows which screen row landed where: with top 3
  // the view's first row must hold 'd'.
  for (unsigned row = 0; row < kScreenRows; ++row) frame.At(0, row).character = 'a' + row;
  const CellLook hintLook{' ', false, 0x000000, 0xAAAAAA};
  const Frame view = ViewFrame(frame, ViewPlacement{3, 22, true}, hintLook);
  for (unsigned row = 0; row < 22; ++row) {
    EXPECT_EQ(view.At(0, row).character, 'a' + row + 3) << row;
  }
  const std::string hint = "3 rows hidden: make the window 80x25";
  for (unsigned column = 0; column < kScreenColumns; ++column) {
    // Row 22 comes right after the view's rows 0 to 21. The hint's colours must fill its whole
    // width, past the end of the text.
    const CellLook& cell = view.At(column, 22);
    EXPECT_EQ(cell.character, column < hint.size() ? hint[column] : ' ') << column;
    EXPECT_EQ(cell.foreground, hintLook.foreground);
    EXPECT_EQ(cell.background, hintLook.background);
  }
  // The cursor moves up with the rows: 12 - 3 = 9.
  EXPECT_EQ(view.cursorRow, 9);
  EXPECT_EQ(view.cursorShape, frame.cursorShape);
  // A cursor whose row is out of view does not show.
  const Frame below = ViewFrame(FrameWithInk({}, 24), ViewPlacement{0, 22, true}, hintLook);
  // Asks for the resulting style, not a particular shape value, so the test does not depend on how
  // the cursor is marked hidden.
  EXPECT_EQ(CursorStyleFor(below.cursorShape, below.cursorColumn, below.cursorRow),
            CursorStyle::kHidden);
}

}  // namespace
}  // namespace velko
