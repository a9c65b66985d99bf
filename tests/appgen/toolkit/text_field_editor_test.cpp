/*
 * Drives EditText with scripted keys and checks the value, the exit code, the field's cells and
 * attributes, and the hardware cursor. The fixture queues the whole script first and then runs the
 * editor under RunHeadless, which comes back when the editor returns, when the keys run out or
 * when a break ends the program. A backdrop painted before the edit shows whether a cell outside
 * the field was written. The expectations are mostly tables of cases, with separate tests for
 * state between two edits, the longest field and the break.
 */
#include "appgen/toolkit/text_field_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "appgen/dialogue/section_fields.h"
#include "platform/headless/headless_machine.h"
#include "tests/appgen/toolkit/field_test_support.h"

namespace velko {
namespace {

using namespace field_test;

// The attributes and fill character that the forms pass for every field.
constexpr FieldStyle kStyle = kFormFieldStyle;

// The field's first cell is column 11, row 6 (1-based): 0-based (10, 5).
constexpr uint8_t kColumn = 11;
constexpr uint8_t kRow = 6;

// How one run ended. The outcome comes from RunHeadless, and the exit code is stored only if
// EditText returns.
struct EditResult {
  HeadlessOutcome outcome;
  int exit = 0;  // 0 while still editing when the keys ran out
};

class EditTextTest : public ::testing::Test {
 protected:
  void SetUp() override { PaintBackdrop(machine); }

  // Queues the keys and runs one edit to its end. The value is edited in place, so a caller sees
  // the edits even when the run stops before the editor returns.
  EditResult Edit(PascalString& value, uint8_t maxLength, FieldKind kind, const Keys& keys,
                  uint8_t column = kColumn, uint8_t row = kRow) {
    // The keys must be queued before the run starts, because an editor that finds the queue empty
    // ends the run as kKeysExhausted.
    Press(machine, keys);
    EditResult result;
    // When the keys run out inside EditText the assignment in the lambda is never reached, and the
    // exit code keeps its 0.
    result.outcome = RunHeadless(machine, [&] {
      result.exit =
          static_cast<int>(EditText(console, column, row, value, maxLength, kind, kStyle));
    });
    return result;
  }

  // The field's characters, the fill character shown as '.'.
  std::string FieldCells(uint8_t maxLength) const {
    std::string cells;
    for (uint8_t i = 0; i < maxLength; ++i) {
      const uint8_t ch = machine.Character(kColumn - 1 + i, kRow - 1);
      // A typed full stop would look the same as fill here; the attribute string tells the two
      // apart.
      cells += ch == kStyle.fillChar ? '.' : static_cast<char>(ch);
    }
    return cells;
  }

  // The field's attributes: T text, F fill, C cursor, ? anything else.
  std::string FieldAttributes(uint8_t maxLength) const {
    std::string attributes;
    for (uint8_t i = 0; i < maxLength; ++i) {
      const uint8_t attribute = machine.Attribute(kColumn - 1 + i, kRow - 1);
      // Text is tested first, then fill, then cursor. The letters are unambiguous only while the
      // three attributes of kStyle differ.
      attributes += attribute == kStyle.textAttr     ? 'T'
                    : attribute == kStyle.fillAttr   ? 'F'
                    : attribute == kStyle.cursorAttr ? 'C'
                                                     : '?';
    }
    return attributes;
  }

  // Every cell outside the field still shows the backdrop.
  void ExpectOnlyTheFieldWritten(uint8_t maxLength) const {
    for (uint8_t row = 0; row < 25; ++row) {
      for (uint8_t column = 0; column < 80; ++column) {
        // With the 1-based start converted, a field of 5 covers columns 10 to 14 of row 5. Those
        // cells are skipped here, as FieldCells and FieldAttributes check them.
        const bool inField =
            row == kRow - 1 && column >= kColumn - 1 && column < kColumn - 1 + maxLength;
        if (inField) continue;
        ASSERT_EQ(machine.Cell(column, row), (kBackdropAttr << 8) | kBackdropChar)
            << "cell " << int(column) << "," << int(row);
      }
    }
  }

  HeadlessMachine machine;
  Runtime runtime{machine};
  Console console{machine, runtime};
};

// One row of the key script table: the start value and keys, then everything that must hold
// afterwards.
struct EditCase {
  const char* what;
  const char* initial;
  uint8_t maxLength;
  Keys keys;
  // After the run: the value, the exit code (0: still editing when the keys
  // ran out, so the cursor cell is on the screen), the field's cells and
  // attributes, and the hardware cursor in cells from the field's first.
  const char* value;
  int exit;
  const char* cells;
  const char* attributes;
  uint8_t cursor;
};

TEST_F(EditTextTest, KeyScriptsGiveTheValueExitScreenAndCursor) {
  // Each edit begins in insert mode with the cursor after the last character. So for "abcde" in a
  // field of 5, two Lefts lead from 5 to 3; inserting X makes "abcXde", which is cut to "abcXd"
  // with the cursor at 4, while overwriting gives "abcXe". A cursor after the last character of a
  // full field has no cell to highlight, which is why such rows show T in all five cells and a
  // hardware cursor of 5.
  const EditCase cases[] = {
      {"an empty value shows only fill, the first cell highlighted", "", 5, Keys(), "", 0, ".....",
       "CFFFF", 0},
      {"typing in insert mode", "", 5, Typed("ab"), "ab", 0, "ab...", "TTCFF", 2},
      {"enter leaves without a cursor cell", "ab", 5, Keys{kEnter}, "ab", 1, "ab...", "TTFFF", 2},
      {"a too-long value is cut before the first drawing", "abcdefg", 5, Keys(), "abcde", 0,
       "abcde", "TTTTT", 5},
      {"a cut value: typing and Right ignored, Left enters the field", "abcdefg", 5,
       Script({Typed("x"), {kRight, kLeft}}), "abcde", 0, "abcde", "TTTTC", 4},
      // A full field.
      {"insert inside a full field drops the last character", "abcde", 5,
       Script({{kLeft, kLeft}, Typed("X")}), "abcXd", 0, "abcXd", "TTTTC", 4},
      {"insert at the start of a full field", "abcde", 5, Script({Times(5, kLeft), Typed("XY")}),
       "XYabc", 0, "XYabc", "TTCTT", 2},
      {"insert into the last cell of a full field", "abcde", 5, Script({{kLeft}, Typed("X")}),
       "abcdX", 0, "abcdX", "TTTTT", 5},
      {"overwrite inside a full field", "abcde", 5, Script({{kInsert, kLeft, kLeft}, Typed("X")}),
       "abcXe", 0, "abcXe", "TTTTC", 4},
      {"after the last character of a full field: typing and Right ignored", "abcde", 5,
       Script({Typed("XY"), {kRight, kRight}}), "abcde", 0, "abcde", "TTTTT", 5},
      {"and the field leaves as it was", "abcde", 5, Script({Typed("X"), {kRight, kEnter}}),
       "abcde", 1, "abcde", "TTTTT", 5},
      // Overwrite and insert mode.
      {"overwrite at the end appends until the field is full", "abc", 5,
       Script({{kInsert}, Typed("XYZ")}), "abcXY", 0, "abcXY", "TTTTT", 5},
      {"overwrite runs on past the end of the value", "abc", 5,
       Script({{kInsert, kLeft, kLeft}, Typed("XYZ")}), "aXYZ", 0, "aXYZ.", "TTTTC", 4},
      {"Insert twice is insert mode again", "abc", 5,
       Script({{kLeft, kLeft, kInsert, kInsert}, Typed("X")}), "aXbc", 0, "aXbc.", "TTCTF", 2},
      // Delete and Backspace at both ends.
      {"Delete after the last character does nothing", "abc", 5, Keys{kDelete}, "abc", 0, "abc..",
       "TTTCF", 3},
      {"Delete at the start", "abc", 5, Script({Times(3, kLeft), {kDelete}}), "bc", 0, "bc...",
       "CTFFF", 0},
      {"Delete inside a full field keeps the cursor", "abcde", 5, Keys{kLeft, kLeft, kDelete},
       "abce", 0, "abce.", "TTTCF", 3},
      {"Backspace at the start does nothing", "abc", 5, Script({Times(3, kLeft), {kBackspace}}),
       "abc", 0, "abc..", "CTTFF", 0},
      {"Backspace at the end", "abc", 5, Keys{kBackspace}, "ab", 0, "ab...", "TTCFF", 2},
      {"Backspace inside", "abcd", 5, Keys{kLeft, kLeft, kBackspace}, "acd", 0, "acd..", "TCTFF",
       1},
      {"Backspace after the last character of a full field", "abcde", 5, Keys{kBackspace}, "abcd",
       0, "abcd.", "TTTTC", 4},
      // Ctrl-X and the cursor keys.
      {"Ctrl-X empties the field, cursor in the first cell", "abcde", 5, Keys{kLeft, kLeft, kCtrlX},
       "", 0, ".....", "CFFFF", 0},
      {"typing after Ctrl-X", "abc", 5, Script({{kCtrlX}, Typed("Z")}), "Z", 0, "Z....", "TCFFF",
       1},
      {"Ctrl-X then Enter leaves only fill", "abc", 5, Keys{kCtrlX, kEnter}, "", 1, ".....",
       "FFFFF", 0},
      {"Left stops at 0, Right at the end of the value", "ab", 5,
       Script({Times(3, kLeft), Times(3, kRight)}), "ab", 0, "ab...", "TTCFF", 2},
      // Leaving the field.
      {"Escape keeps the edits", "abc", 5, Script({{kBackspace}, Typed("Z"), {kEscape}}), "abZ", 2,
       "abZ..", "TTTFF", 3},
      {"Tab", "ab", 5, Keys{kTab}, "ab", 3, "ab...", "TTFFF", 2},
      {"Shift-Tab", "ab", 5, Keys{kShiftTab}, "ab", 4, "ab...", "TTFFF", 2},
      {"Up", "ab", 5, Keys{kUp}, "ab", 5, "ab...", "TTFFF", 2},
      {"Down from inside: the hardware cursor is not moved again", "abc", 5,
       Keys{kLeft, kLeft, kDown}, "abc", 6, "abc..", "TTTFF", 1},
      // Keys the field does not use: extended keys whose scan codes are
      // letters or punctuation, control codes, and 123-127.
      {"other keys change nothing", "ab", 5,
       Script({{kHome, kEnd, kPageUp, kF1, kAltX}, Typed("\x01\x03\x07\x0A{|}~\x7F")}), "ab", 0,
       "ab...", "TTCFF", 2},
      // One-cell field.
      {"a one-cell field takes one character", "", 1, Typed("ab"), "a", 0, "a", "T", 1},
      {"insert into a full one-cell field", "x", 1, Script({{kLeft}, Typed("a")}), "a", 0, "a", "T",
       1},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one machine, so the screen is painted anew for each. Otherwise the one-cell
    // fields at the end of the table would find four cells of an earlier five-cell field beside
    // them and fail the check for stray writes.
    PaintBackdrop(machine);
    PascalString value(c.initial);
    const EditResult result = Edit(value, c.maxLength, FieldKind::kText, c.keys);
    if (c.exit == 0) {
      EXPECT_EQ(result.outcome.end, HeadlessOutcome::End::kKeysExhausted);
    } else {
      // kTerminated is reported when the editor returns normally as well as after a break, so the
      // exit code is needed to tell how the field was left.
      EXPECT_EQ(result.outcome.end, HeadlessOutcome::End::kTerminated);
      EXPECT_EQ(result.exit, c.exit);
    }
    // A key left in the queue would be read by the next case, and here it would also mean that the
    // editor stopped too early.
    EXPECT_EQ(machine.PendingKeys(), 0u);
    EXPECT_EQ(std::string(value.View()), c.value);
    EXPECT_EQ(FieldCells(c.maxLength), c.cells);
    EXPECT_EQ(FieldAttributes(c.maxLength), c.attributes);
    // For a full field of 5 this is column 15, one past the field's last cell. The cursor stands
    // there without that cell being written.
    EXPECT_EQ(machine.GetCursorPosition().column, kColumn - 1 + c.cursor);
    EXPECT_EQ(machine.GetCursorPosition().row, kRow - 1);
    ExpectOnlyTheFieldWritten(c.maxLength);
  }
}

TEST_F(EditTextTest, EachKindEntersItsOwnCharacters) {
  // Boundaries of every class: space, punctuation (33-47, 58-64, 91-96),
  // digits, capitals, small letters, the codes 123-127, control codes and
  // high characters (CP437 accented letters and symbols).
  const std::string typed =
      " !/09:@AZ[`az{|}~\x7F"
      "\x01\x1A\x1F"
      "\x80\x84\x89\xE1\xFF";
  struct KindCase {
    FieldKind kind;
    std::string entered;
  };
  // kUpperText raises only a to z and leaves the high characters as they are. kUpperLetters raises
  // them too but takes nothing else, so A, Z, a, z become "AZAZ". Kinds without a character class
  // of their own, here 0, 6 and 255, enter nothing.
  const KindCase cases[] = {
      {FieldKind::kText, " !/09:@AZ[`az\x80\x84\x89\xE1\xFF"},
      {FieldKind::kUpperText, " !/09:@AZ[`AZ\x80\x84\x89\xE1\xFF"},
      {FieldKind::kAsciiText, " !/09:@AZ[`az"},
      {FieldKind::kDigits, "09"},
      {FieldKind::kUpperLetters, "AZAZ"},
      {FieldKind{0}, ""},
      {FieldKind{6}, ""},
      {FieldKind{255}, ""},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    PascalString value;
    // The typed text has 26 characters, so a field of 40 never drops one for lack of room. None of
    // them is Enter, Tab, Escape, Backspace or Ctrl-X, which would edit or leave the field instead
    // of being filtered by kind.
    const EditResult result = Edit(value, 40, c.kind, Script({Typed(typed), {kEnter}}));
    EXPECT_EQ(result.exit, 1);
    EXPECT_EQ(std::string(value.View()), c.entered);
  }
}

TEST_F(EditTextTest, EveryEntryStartsInInsertModeAfterTheLastCharacter) {
  PascalString value("abc");
  // The first edit ends in overwrite mode with the cursor at 2. The second must begin at 3 in
  // insert mode: two Lefts lead to 1 and X gives "aXbc". Had overwrite mode lasted, the result
  // would be "aXc"; had the cursor stayed, "Xabc".
  Press(machine, Script({{kInsert, kLeft, kEnter}, {kLeft, kLeft}, Typed("X"), {kEnter}}));
  int first = 0, second = 0;
  // Both edits run inside one call, the second taking up the key queue where the first left it.
  RunHeadless(machine, [&] {
    first = static_cast<int>(EditText(console, kColumn, kRow, value, 5, FieldKind::kText, kStyle));
    second = static_cast<int>(EditText(console, kColumn, kRow, value, 5, FieldKind::kText, kStyle));
  });
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(std::string(value.View()), "aXbc");
}

TEST_F(EditTextTest, UpperCasingAlsoAppliesInOverwriteMode) {
  PascalString value("12345");
  // The two Lefts lead from 5 to 3, so the letters replace 4 and 5 and are stored as capitals.
  Edit(value, 5, FieldKind::kUpperText, Script({{kInsert, kLeft, kLeft}, Typed("ab"), {kEnter}}));
  EXPECT_EQ(std::string(value.View()), "123AB");
}

TEST_F(EditTextTest, AnUnknownKindStillEdits) {
  PascalString value("abcd");
  // Editing keys do not depend on the kind: Backspace takes d, Left moves to 2 and Delete takes c.
  // Then x and y are refused, and Tab still leaves with 3.
  const EditResult result =
      Edit(value, 5, FieldKind{9}, Script({{kBackspace, kLeft, kDelete}, Typed("xy"), {kTab}}));
  EXPECT_EQ(result.exit, 3);
  EXPECT_EQ(std::string(value.View()), "ab");
}

// A 255-cell field holds the longest value a string can; an insertion into
// it must still drop the last character, not refuse the new one.
TEST_F(EditTextTest, TheLongestFieldDropsItsLastCharacterOnInsert) {
  std::string full;
  // Neighbouring characters differ, so a value shifted by one place cannot pass for the right one.
  for (int i = 0; i < 255; ++i) full += static_cast<char>('a' + i % 26);
  struct LongCase {
    const char* what;
    Keys keys;
    std::string value;
  };
  // Two Lefts lead from 255 to 253, so the inserted X follows the first 253 characters, full[253]
  // moves up one place and full[254] drops out. In overwrite mode one Left leads to 254, and just
  // the last character is replaced.
  const LongCase cases[] = {
      {"insert", {kLeft, kLeft, Key{'X', 0}, kEnter}, full.substr(0, 253) + "X" + full[253]},
      {"overwrite", {kInsert, kLeft, Key{'X', 0}, kEnter}, full.substr(0, 254) + "X"},
      {"typing after the last character", {Key{'X', 0}, kEnter}, full},
      {"insert at the start", Script({Times(255, kLeft), Typed("X"), {kEnter}}),
       "X" + full.substr(0, 254)},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.what);
    PascalString value(full);
    // 255 cells are more than a row of 80, so the field starts in the top-left corner instead of
    // at the usual place. Only the exit code and the value are compared here.
    const EditResult result = Edit(value, 255, FieldKind::kText, c.keys, 1, 1);
    EXPECT_EQ(result.exit, 1);
    EXPECT_EQ(std::string(value.View()), c.value);
  }
}

TEST_F(EditTextTest, TheConsoleAttributeIsNeitherUsedNorChanged) {
  console.SetTextAttr(0x5A);
  PascalString value("ab");
  Edit(value, 5, FieldKind::kText, Script({Typed("c"), {kEnter}}));
  EXPECT_EQ(console.TextAttr(), 0x5A);
  // The cells carry the attributes of kStyle although the console was set to another one before
  // the edit.
  EXPECT_EQ(FieldAttributes(5), "TTTFF");
}

TEST_F(EditTextTest, ABreakWhileWaitingForAKeyEndsTheProgram) {
  PascalString value("ab");
  // c is entered and Home is a key the field ignores, so losing Home with the break changes
  // nothing. The d and Enter behind the break must never reach the editor; if they did, the value
  // would become "abcd" and the call would return.
  machine.PressKey('c');
  machine.PressExtended(scan_code::kHome);  // the console may drop the key read with the break
  machine.PressBreak();
  machine.PressKey('d');
  machine.PressKey(13);
  EditResult result;
  result.outcome = RunHeadless(machine, [&] {
    // The value lives outside the lambda and is edited in place, so it can still be examined after
    // the break has ended the run.
    EditText(console, kColumn, kRow, value, 5, FieldKind::kText, kStyle);
    ADD_FAILURE() << "the editor returned after a break";
  });
  EXPECT_EQ(result.outcome.end, HeadlessOutcome::End::kTerminated);
  EXPECT_EQ(result.outcome.exitCode, 255);
  EXPECT_EQ(std::string(value.View()), "abc");  // the edits before the break stay
}

}  // namespace
}  // namespace velko
