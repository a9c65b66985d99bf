/*
 * Drives EditYesNo with scripted keys and checks the flag byte, the exit code and the six cells of
 * "Yes/No". The fixture paints a backdrop, queues the keys and runs the selector under
 * RunHeadless; a selector still waiting when the keys run out leaves its last drawing on the
 * screen for inspection. The flag is changed in place with every flip, so it holds the current
 * choice even if the selector never returns.
 */
#include "appgen/toolkit/yes_no_selector.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/headless/headless_machine.h"
#include "tests/appgen/toolkit/field_test_support.h"

namespace velko {
namespace {

using namespace field_test;

// The selector's first cell is column 41, row 12 (1-based): 0-based (40, 11).
constexpr uint8_t kColumn = 41;
constexpr uint8_t kRow = 12;

// "Yes/No" with the chosen word white on blue, the other light grey, the
// slash dark grey.
constexpr std::array<uint8_t, 6> kYesDrawing = {31, 31, 31, 8, 7, 7};
constexpr std::array<uint8_t, 6> kNoDrawing = {7, 7, 7, 8, 31, 31};

struct SelectResult {
  HeadlessOutcome outcome;
  int exit = 0;  // 0 while still selecting when the keys ran out
};

class EditYesNoTest : public ::testing::Test {
 protected:
  void SetUp() override { PaintBackdrop(machine); }

  // Runs one selection on the fixture's machine. Repeated calls need no new backdrop, because each
  // one draws over the same six cells.
  SelectResult Select(uint8_t& flag, const Keys& keys) {
    Press(machine, keys);
    SelectResult result;
    result.outcome = RunHeadless(
        machine, [&] { result.exit = static_cast<int>(EditYesNo(console, kColumn, kRow, flag)); });
    return result;
  }

  std::string Cells() const {
    std::string cells;
    // Like the attributes below, the cells are read from the 0-based position, columns 40 to 45 of
    // row 11.
    for (uint8_t i = 0; i < 6; ++i)
      cells += static_cast<char>(machine.Character(kColumn - 1 + i, kRow - 1));
    return cells;
  }
  std::array<uint8_t, 6> Attributes() const {
    std::array<uint8_t, 6> attributes{};
    for (uint8_t i = 0; i < 6; ++i) attributes[i] = machine.Attribute(kColumn - 1 + i, kRow - 1);
    return attributes;
  }
  // The drawing is where it belongs, nothing else on the screen changed, and
  // the hardware cursor stands on the "Y".
  void ExpectDrawing(const std::array<uint8_t, 6>& attributes) const {
    EXPECT_EQ(Cells(), "Yes/No");
    EXPECT_EQ(Attributes(), attributes);
    EXPECT_EQ(machine.GetCursorPosition().column, kColumn - 1);
    EXPECT_EQ(machine.GetCursorPosition().row, kRow - 1);
    for (uint8_t row = 0; row < 25; ++row) {
      for (uint8_t column = 0; column < 80; ++column) {
        // Only the six cells of the drawing are exempt from the backdrop check.
        if (row == kRow - 1 && column >= kColumn - 1 && column < kColumn + 5) continue;
        ASSERT_EQ(machine.Cell(column, row), (kBackdropAttr << 8) | kBackdropChar)
            << "cell " << int(column) << "," << int(row);
      }
    }
  }

  HeadlessMachine machine;
  Runtime runtime{machine};
  Console console{machine, runtime};
};

TEST_F(EditYesNoTest, AnyNonZeroFlagShowsYesAndFlipsStoreZeroThenOne) {
  uint8_t flag = 5;
  Select(flag, {});
  EXPECT_EQ(flag, 5);  // shown, not stored
  ExpectDrawing(kYesDrawing);

  Select(flag, {kRight});
  // A flip stores 0 for a non-zero flag and 1 for zero, so the 5 is lost with the first flip and
  // does not come back with the second.
  EXPECT_EQ(flag, 0);
  ExpectDrawing(kNoDrawing);

  Select(flag, {kRight});
  EXPECT_EQ(flag, 1);
  ExpectDrawing(kYesDrawing);
}

TEST_F(EditYesNoTest, LeftAndRightBothFlip) {
  struct FlipCase {
    uint8_t before;
    Keys keys;
    uint8_t after;
  };
  // Both arrows do the same, so only the number of presses counts: 200 goes to 0, 1 and 0 in
  // three.
  const FlipCase cases[] = {
      {1, {kLeft}, 0},
      {0, {kLeft}, 1},
      {1, {kRight}, 0},
      {0, {kRight}, 1},
      {1, {kLeft, kLeft}, 1},
      {0, {kRight, kLeft}, 0},
      {200, {kLeft, kRight, kLeft}, 0},
  };
  for (const FlipCase& c : cases) {
    SCOPED_TRACE(int(c.before));
    uint8_t flag = c.before;
    const SelectResult result = Select(flag, c.keys);
    EXPECT_EQ(result.outcome.end, HeadlessOutcome::End::kKeysExhausted);
    EXPECT_EQ(flag, c.after);
    ExpectDrawing(c.after != 0 ? kYesDrawing : kNoDrawing);
  }
}

TEST_F(EditYesNoTest, SixKeysLeaveAndTheLastDrawingStays) {
  struct ExitCase {
    Key key;
    int exit;
  };
  const ExitCase cases[] = {{kEnter, 1},    {kEscape, 2}, {kTab, 3},
                            {kShiftTab, 4}, {kUp, 5},     {kDown, 6}};
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.exit);
    for (uint8_t before : {uint8_t{0}, uint8_t{1}}) {
      uint8_t flag = before;
      // The Left before the leaving key changes the flag, so the test can tell a kept choice from
      // one that was put back.
      const SelectResult result = Select(flag, {kLeft, c.key});
      EXPECT_EQ(result.outcome.end, HeadlessOutcome::End::kTerminated);
      EXPECT_EQ(result.exit, c.exit);
      EXPECT_EQ(flag, before == 0 ? 1 : 0);  // the flip stays, also on Escape
      ExpectDrawing(flag != 0 ? kYesDrawing : kNoDrawing);
    }
  }
}

TEST_F(EditYesNoTest, LettersAndOtherKeysChangeNothing) {
  // Letters do not choose a word, not even Y and N. The codes for Backspace and Ctrl-X, which edit
  // a text field, are ignored here as well.
  const Keys others = Script(
      {Typed("YyNn 1\x08\x18\x7F\xFF"), {kHome, kEnd, kInsert, kDelete, kPageUp, kF1, kAltX}});
  for (uint8_t before : {uint8_t{0}, uint8_t{1}, uint8_t{7}}) {
    SCOPED_TRACE(int(before));
    uint8_t flag = before;
    const SelectResult result = Select(flag, others);
    EXPECT_EQ(result.outcome.end, HeadlessOutcome::End::kKeysExhausted);
    EXPECT_EQ(machine.PendingKeys(), 0u);
    // A flag of 7 must still be 7: showing "Yes" does not turn it into 1.
    EXPECT_EQ(flag, before);
    ExpectDrawing(before != 0 ? kYesDrawing : kNoDrawing);
  }
}

TEST_F(EditYesNoTest, ABreakWhileWaitingForAKeyEndsTheProgram) {
  uint8_t flag = 1;
  machine.PressExtended(scan_code::kLeft);
  machine.PressExtended(scan_code::kHome);  // the console may drop the key read with the break
  machine.PressBreak();
  machine.PressKey(13);
  // The run is started directly instead of through Select, because the break has to be queued
  // between ordinary keys.
  const HeadlessOutcome outcome = RunHeadless(machine, [&] {
    EditYesNo(console, kColumn, kRow, flag);
    ADD_FAILURE() << "the selector returned after a break";
  });
  EXPECT_EQ(outcome.end, HeadlessOutcome::End::kTerminated);
  EXPECT_EQ(outcome.exitCode, 255);
  // The Left read before the break has already turned 1 into 0, and the break does not undo it.
  EXPECT_EQ(flag, 0);
}

}  // namespace
}  // namespace velko
