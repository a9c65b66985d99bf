// The interpreter, one table of byte streams: what each leaves on the screen,
// in TextAttr and in the cursor. Every case starts on a screen filled with
// '.' in attribute 0x07, NormalAttribute 0x1E, TextAttr as the case says.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "tests/appgen/services/device_rig.h"

namespace velko {
namespace {

// Positions count from 0 at the top-left of the screen, not of the window: the wrap case in the
// window {10, 5}-{29, 14} lists {28, 7} and {29, 7}. The character is a raw byte, so glyphs such
// as 0, 9 and 27 can be expected like letters.
struct ExpectedCell {
  uint8_t column, row, character, attribute;
};

// The rows of the table fill these members by position, so their order matters. The last three
// have defaults, which lets a row for the full 25-row screen stop after the changed cells; a row
// for another height must spell out the window too, as screenRows comes after it.
struct Case {
  const char* name;
  // A sequence split over several strings tests that the interpreter keeps its state between
  // operations. Bytes that include a zero need a string built with an explicit length, since
  // construction from a plain literal stops at the first zero.
  std::vector<std::string> writes;  // each one write operation to AnsiOutput
  CellPosition cursorBefore;
  uint8_t attrBefore;
  CellPosition cursorAfter;
  uint8_t attrAfter;
  std::vector<ExpectedCell> changed;  // exactly the cells that change
  // Both corners are inclusive and count from 0. {10, 5} to {29, 14} is 20 columns by 10 rows, so
  // 2;3H lands on column 10 + 3 - 1 = 12 and row 5 + 2 - 1 = 6, while row 11 or column 21 lies
  // outside and leaves the cursor alone.
  CellPosition windowTopLeft{0, 0};
  CellPosition windowBottomRight{79, 24};
  uint8_t screenRows = 25;
};

// The prefix stays a literal of its own because a hex escape takes in all the hex digits that
// follow it: written together with a text that starts with C, it would become a different,
// oversized character code.
std::string Esc(const std::string& rest) { return "\x1B" + rest; }
// The argument holds the parameters and the final byte, row before column: Csi("3;7H") leaves the
// cursor at {6, 2}.
std::string Csi(const std::string& rest) { return "\x1B[" + rest; }

// The movement rows follow one reduction: a value beyond the signed 32-bit range reads as 0, the
// low 16 bits are taken as signed, anything below 1 becomes 1, and the low 8 bits are the
// distance. So 65538 moves 2, 32768 moves 1 and 256 moves 0. 2147483904 is 2^31 + 256: merely cut
// to 16 bits it would move 0, so the expected single step shows the overflow rule.
std::vector<Case> Cases() {
  // 254 zeros and a 5 make 255 parameter characters, the longest run accepted, with the value 5:
  // column 5 becomes 10.
  const std::string zeros254(254, '0');
  // With one zero more the 5 is the 256th character, which ends the sequence and is itself
  // dropped; the C after it is then plain text and is drawn.
  const std::string zeros255(255, '0');
  // This run fits the length limit but not 32 bits, so the count reads as 0 and the cursor moves
  // one column.
  const std::string nines255(255, '9');
  // The attribute rows apply their parameters from left to right. Bits 0-2 are the foreground, bit
  // 3 bright, bits 4-6 the background, bit 7 blink. 1;;5 on 0x4F gives 0x4F, then 0x07 for the
  // empty parameter, then 0x87. 7 on 0x1E exchanges 6 and 1 and keeps bright: 0x69. Colour codes
  // have red as their lowest bit and attributes have blue, so 31 gives 4 and 34 gives 1.
  return {
      // Cursor moves, clamped at each edge of the screen and of a window.
      {"up on the top row stays", {Csi("10A")}, {5, 0}, 7, {5, 0}, 7, {}},
      {"up three", {Csi("3A")}, {5, 10}, 7, {5, 7}, 7, {}},
      {"down clamps at the bottom", {Csi("100B")}, {5, 10}, 7, {5, 24}, 7, {}},
      {"right 256 is 0 mod 256", {Csi("256C")}, {5, 10}, 7, {5, 10}, 7, {}},
      {"right 257 is 1 mod 256", {Csi("257C")}, {5, 10}, 7, {6, 10}, 7, {}},
      {"right 0 moves one", {Csi("0C")}, {5, 10}, 7, {6, 10}, 7, {}},
      {"right without a count moves one", {Csi("C")}, {5, 10}, 7, {6, 10}, 7, {}},
      {"right clamps at the right edge", {Csi("200C")}, {75, 10}, 7, {79, 10}, 7, {}},
      {"left at the left edge stays", {Csi("D")}, {0, 10}, 7, {0, 10}, 7, {}},
      {"left 3", {Csi("3D")}, {5, 10}, 7, {2, 10}, 7, {}},
      {"32768 is negative in 16 bits: one", {Csi("32768C")}, {5, 10}, 7, {6, 10}, 7, {}},
      {"65538 keeps its low 16 bits: two", {Csi("65538C")}, {5, 10}, 7, {7, 10}, 7, {}},
      {"beyond 32 bits reads as 0: one", {Csi("2147483904C")}, {5, 10}, 7, {6, 10}, 7, {}},
      {"largest 32-bit value is -1 in 16 bits: one",
       {Csi("2147483647C")},
       {5, 10},
       7,
       {6, 10},
       7,
       {}},
      {"only the first parameter counts", {Csi("2;9C")}, {5, 10}, 7, {7, 10}, 7, {}},
      {"a sign abandons the sequence",
       {Csi("-5C")},
       {5, 10},
       7,
       {7, 10},
       7,
       {{5, 10, '5', 7}, {6, 10, 'C', 7}}},
      {"window: left clamps", {Csi("99D")}, {12, 7}, 7, {10, 7}, 7, {}, {10, 5}, {29, 14}},
      {"window: right clamps", {Csi("99C")}, {12, 7}, 7, {29, 7}, 7, {}, {10, 5}, {29, 14}},
      {"window: up clamps", {Csi("99A")}, {12, 7}, 7, {12, 5}, 7, {}, {10, 5}, {29, 14}},
      {"window: down clamps", {Csi("99B")}, {12, 7}, 7, {12, 14}, 7, {}, {10, 5}, {29, 14}},

      // Absolute positions: 1-based, window-relative, outside ignored.
      {"H alone homes", {Csi("H")}, {5, 10}, 7, {0, 0}, 7, {}},
      {"H with a missing row", {Csi(";5H")}, {5, 10}, 7, {4, 0}, 7, {}},
      {"H with a row only", {Csi("5H")}, {5, 10}, 7, {0, 4}, 7, {}},
      {"H row and column", {Csi("3;7H")}, {5, 10}, 7, {6, 2}, 7, {}},
      {"F is H", {Csi("3;7F")}, {5, 10}, 7, {6, 2}, 7, {}},
      {"H 0;0 is 1;1", {Csi("0;0H")}, {5, 10}, 7, {0, 0}, 7, {}},
      {"H below a 50-row screen", {Csi("60;1H")}, {5, 10}, 7, {5, 10}, 7, {}, {0, 0}, {79, 49}, 50},
      {"H on the last row of 50",
       {Csi("50;80H")},
       {5, 10},
       7,
       {79, 49},
       7,
       {},
       {0, 0},
       {79, 49},
       50},
      {"H beyond column 80", {Csi("3;81H")}, {5, 10}, 7, {5, 10}, 7, {}},
      {"H row 256 is 0 mod 256: ignored", {Csi("256;1H")}, {5, 10}, 7, {5, 10}, 7, {}},
      {"H row 258 is 2 mod 256", {Csi("258;1H")}, {5, 10}, 7, {0, 1}, 7, {}},
      {"window: H is relative", {Csi("2;3H")}, {12, 7}, 7, {12, 6}, 7, {}, {10, 5}, {29, 14}},
      {"window: H outside ignored", {Csi("11;1H")}, {12, 7}, 7, {12, 7}, 7, {}, {10, 5}, {29, 14}},
      {"window: H right of it ignored",
       {Csi("1;21H")},
       {12, 7},
       7,
       {12, 7},
       7,
       {},
       {10, 5},
       {29, 14}},

      // Attributes.
      {"m alone restores NormalAttribute", {Csi("m")}, {5, 10}, 0x4F, {5, 10}, kNormal, {}},
      {"m 0 sets 7", {Csi("0m")}, {5, 10}, 0x4F, {5, 10}, 0x07, {}},
      {"m ; sets 7", {Csi(";m")}, {5, 10}, 0x4F, {5, 10}, 0x07, {}},
      {"m 1;;5: bright, 7, blink", {Csi("1;;5m")}, {5, 10}, 0x4F, {5, 10}, 0x87, {}},
      {"m trailing ; adds nothing", {Csi("1;m")}, {5, 10}, 0x07, {5, 10}, 0x0F, {}},
      {"m 7 swaps the low three bits", {Csi("7m")}, {5, 10}, 0x1E, {5, 10}, 0x69, {}},
      {"m 7;7 changes nothing", {Csi("7;7m")}, {5, 10}, 0x9C, {5, 10}, 0x9C, {}},
      {"m 8 on blue gives blue on blue", {Csi("8m")}, {5, 10}, 0x9E, {5, 10}, 0x11, {}},
      {"m 37;1", {Csi("37;1m")}, {5, 10}, 0x14, {5, 10}, 0x1F, {}},
      {"m 1;37", {Csi("1;37m")}, {5, 10}, 0x14, {5, 10}, 0x1F, {}},
      {"m 2 clears bright", {Csi("2m")}, {5, 10}, 0x9F, {5, 10}, 0x97, {}},
      {"m 6 blinks", {Csi("6m")}, {5, 10}, 0x07, {5, 10}, 0x87, {}},
      {"m foreground keeps bright and blink", {Csi("31m")}, {5, 10}, 0x8F, {5, 10}, 0x8C, {}},
      {"m colour map 30-37",
       {Csi("30m") + "a" + Csi("31m") + "b" + Csi("32m") + "c" + Csi("33m") + "d" + Csi("34m") +
        "e" + Csi("35m") + "f" + Csi("36m") + "g" + Csi("37m") + "h"},
       {0, 0},
       0x70,
       {8, 0},
       0x77,
       {{0, 0, 'a', 0x70},
        {1, 0, 'b', 0x74},
        {2, 0, 'c', 0x72},
        {3, 0, 'd', 0x76},
        {4, 0, 'e', 0x71},
        {5, 0, 'f', 0x75},
        {6, 0, 'g', 0x73},
        {7, 0, 'h', 0x77}}},
      {"m background keeps bright and blink", {Csi("44m")}, {5, 10}, 0x8F, {5, 10}, 0x9F, {}},
      {"m background map", {Csi("41;43;46m")}, {5, 10}, 0x07, {5, 10}, 0x37, {}},
      {"m other codes change nothing", {Csi("4;9;38;48;99m")}, {5, 10}, 0x2A, {5, 10}, 0x2A, {}},
      {"m 256 is 0 mod 256", {Csi("256m")}, {5, 10}, 0x4F, {5, 10}, 0x07, {}},
      {"m 286 is 30 mod 256", {Csi("286m")}, {5, 10}, 0x4F, {5, 10}, 0x48, {}},
      {"m 65566 keeps 30 in 16 bits", {Csi("65566m")}, {5, 10}, 0x4F, {5, 10}, 0x48, {}},
      {"m -1 abandons",
       {Csi("-1m")},
       {5, 10},
       0x4F,
       {7, 10},
       0x4F,
       {{5, 10, '1', 0x4F}, {6, 10, 'm', 0x4F}}},
      {"characters take TextAttr",
       {Csi("1;33;44m") + "Y"},
       {5, 10},
       0x07,
       {6, 10},
       0x1E,
       {{5, 10, 'Y', 0x1E}}},

      // Abandoned sequences and escapes.
      {"? abandons and is dropped",
       {Csi("?7h")},
       {5, 10},
       7,
       {7, 10},
       7,
       {{5, 10, '7', 7}, {6, 10, 'h', 7}}},
      {"LF inside a sequence is dropped", {Csi("2\nJ")}, {5, 10}, 7, {6, 10}, 7, {{5, 10, 'J', 7}}},
      {"E is no final here", {Csi("2E")}, {5, 10}, 7, {5, 10}, 7, {}},
      {"ESC x draws ESC and x",
       {Esc("x")},
       {5, 10},
       7,
       {7, 10},
       7,
       {{5, 10, 27, 7}, {6, 10, 'x', 7}}},
      {"ESC CR is only CR", {Esc("\r")}, {5, 10}, 7, {0, 10}, 7, {}},
      {"ESC LF is only LF", {Esc("\n")}, {5, 10}, 7, {5, 11}, 7, {}},
      {"ESC ESC draws one ESC", {Esc("\x1B")}, {5, 10}, 7, {6, 10}, 7, {{5, 10, 27, 7}}},
      {"ESC ESC [ draws one ESC, then a sequence",
       {Esc("\x1B[31mZ")},
       {5, 10},
       7,
       {7, 10},
       0x04,
       {{5, 10, 27, 7}, {6, 10, 'Z', 0x04}}},
      {"ESC inside a sequence starts an escape",
       {Csi("3\x1B[32mZ")},
       {5, 10},
       7,
       {6, 10},
       0x02,
       {{5, 10, 'Z', 0x02}}},
      {"a lone ESC waits", {"\x1B"}, {5, 10}, 7, {5, 10}, 7, {}},
      {"split writes: ESC, [3, 1m, Z",
       {"\x1B", "[3", "1m", "Z"},
       {5, 10},
       7,
       {6, 10},
       0x04,
       {{5, 10, 'Z', 0x04}}},
      {"split writes byte by byte",
       {"\x1B", "[", "1", ";", "3", "4", "m", "Q"},
       {5, 10},
       7,
       {6, 10},
       0x09,
       {{5, 10, 'Q', 0x09}}},
      {"a tab draws its glyph", {"\t"}, {5, 10}, 7, {6, 10}, 7, {{5, 10, 9, 7}}},
      {"other controls draw their glyphs",
       {std::string("\x00\x01\x0B\x1A\x1F", 5)},
       {5, 10},
       7,
       {10, 10},
       7,
       {{5, 10, 0, 7}, {6, 10, 1, 7}, {7, 10, 11, 7}, {8, 10, 26, 7}, {9, 10, 31, 7}}},

      // The 255-character parameter limit.
      {"255 parameter characters fit", {Csi(zeros254 + "5C")}, {5, 10}, 7, {10, 10}, 7, {}},
      {"the 256th abandons and is dropped",
       {Csi(zeros255 + "5C")},
       {5, 10},
       7,
       {6, 10},
       7,
       {{5, 10, 'C', 7}}},
      {"255 nines overflow to 0: one", {Csi(nines255 + "C")}, {5, 10}, 7, {6, 10}, 7, {}},

      // Printing, wrap and scroll.
      {"wrap as soon as the last column is written",
       {"ab"},
       {78, 3},
       7,
       {0, 4},
       7,
       {{78, 3, 'a', 7}, {79, 3, 'b', 7}}},
      {"window: wrap at its right edge",
       {"ab"},
       {28, 7},
       7,
       {10, 8},
       7,
       {{28, 7, 'a', 7}, {29, 7, 'b', 7}},
       {10, 5},
       {29, 14}},
      {"LF keeps the column", {"\n"}, {7, 3}, 7, {7, 4}, 7, {}},
      {"CR at the left edge", {"\r"}, {0, 3}, 7, {0, 3}, 7, {}},
      {"window: CR goes to its left edge", {"\r"}, {20, 7}, 7, {10, 7}, 7, {}, {10, 5}, {29, 14}},
      {"backspace erases nothing", {"\b"}, {7, 3}, 7, {6, 3}, 7, {}},
      {"backspace at the left edge goes up", {"\b"}, {0, 5}, 7, {79, 4}, 7, {}},
      {"backspace in the top-left cell", {"\b"}, {0, 0}, 7, {0, 0}, 7, {}},
      {"window: backspace at its left edge", {"\b"}, {10, 7}, 7, {29, 6}, 7, {}, {10, 5}, {29, 14}},
      {"window: backspace in its top-left cell",
       {"\b"},
       {10, 5},
       7,
       {10, 5},
       7,
       {},
       {10, 5},
       {29, 14}},

      // Save and restore, window-relative.
      {"u before s does nothing", {Csi("u")}, {5, 10}, 7, {5, 10}, 7, {}},
      {"s then u", {Csi("s") + Csi("20;40H") + Csi("u")}, {5, 10}, 7, {5, 10}, 7, {}},
      {"s and u ignore parameters",
       {Csi("9s") + Csi("H") + Csi("9;9u")},
       {5, 10},
       7,
       {5, 10},
       7,
       {}},
      {"window: s then u",
       {Csi("s") + Csi("H") + Csi("u")},
       {12, 7},
       7,
       {12, 7},
       7,
       {},
       {10, 5},
       {29, 14}},

      // Erasing.
      {"J and 1J do nothing", {Csi("J") + Csi("1J") + Csi("3J")}, {5, 10}, 7, {5, 10}, 7, {}},
      {"K clears to the end of the line",
       {Csi("K")},
       {76, 2},
       0x1F,
       {76, 2},
       0x1F,
       {{76, 2, ' ', 0x1F}, {77, 2, ' ', 0x1F}, {78, 2, ' ', 0x1F}, {79, 2, ' ', 0x1F}}},
      {"2K is K",
       {Csi("2K")},
       {77, 2},
       0x2F,
       {77, 2},
       0x2F,
       {{77, 2, ' ', 0x2F}, {78, 2, ' ', 0x2F}, {79, 2, ' ', 0x2F}}},
      {"window: K stops at its right edge",
       {Csi("K")},
       {27, 7},
       0x1F,
       {27, 7},
       0x1F,
       {{27, 7, ' ', 0x1F}, {28, 7, ' ', 0x1F}, {29, 7, ' ', 0x1F}},
       {10, 5},
       {29, 14}},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// without it a failure would show the parameter as a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class InterpreterTable : public ::testing::TestWithParam<Case> {};

// Runs one row on a rig of its own, so no state passes between rows. The checks are EXPECTs, so a
// wrong cursor does not hide a wrong attribute or wrong cells.
TEST_P(InterpreterTable, LeavesTheScreenAttributeAndCursor) {
  const Case& c = GetParam();
  // The rig takes its reference picture while it is being built, before the window, cursor and
  // attribute are set, so anything this setup drew would count as a change.
  Rig rig(c.screenRows);
  rig.console->SetWindow(c.windowTopLeft, c.windowBottomRight);
  // Set after the window, so that the bytes start from this position whatever SetWindow does to
  // the cursor.
  rig.console->SetScreenCursor(c.cursorBefore);
  rig.console->SetTextAttr(c.attrBefore);
  for (const std::string& write : c.writes) rig.Write(write);

  EXPECT_EQ(rig.Cursor(), c.cursorAfter)
      << "cursor " << int(rig.Cursor().column) << "," << int(rig.Cursor().row);
  EXPECT_EQ(rig.console->TextAttr(), c.attrAfter) << std::hex << int(rig.console->TextAttr());
  // Starting from the whole earlier picture lets the comparison catch stray writes as well as
  // missing ones.
  std::vector<uint16_t> expected = rig.before;
  for (const ExpectedCell& cell : c.changed) {
    // The index runs row by row, and a cell is one word with the attribute in its high byte: {5,
    // 10, 'Z', 0x04} puts 0x045A at index 805. A listed cell must lie on the screen, or the index
    // runs past the vector.
    expected[cell.row * 80u + cell.column] =
        static_cast<uint16_t>(cell.attribute << 8 | cell.character);
  }
  const std::vector<uint16_t> after = rig.Snapshot();
  for (size_t i = 0; i < after.size(); ++i) {
    // std::hex comes after the column and row, so these stay decimal while both cell words print
    // in hexadecimal.
    EXPECT_EQ(after[i], expected[i]) << "cell " << i % 80 << "," << i / 80 << " is " << std::hex
                                     << after[i] << ", expected " << expected[i];
  }
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores. Two texts
// may become equal once their punctuation is replaced, so the index goes on the end: the first row
// is up_on_the_top_row_stays_0.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p != '\0'; ++p) {
    // std::isalnum is undefined for most negative values, which a plain char can hold, hence the
    // cast.
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  }
  return name + "_" + std::to_string(info.index);
}

// Each row of the table becomes a test of its own without further registration. A row inserted in
// the middle shifts the index in the names of those after it.
INSTANTIATE_TEST_SUITE_P(Sequences, InterpreterTable, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace velko
