/*
 * Runs texts with pipe colour codes through WritePiped and compares the characters, attributes and
 * cursor they leave with tables of expected results. The characters travel through an AnsiDevice
 * into a Console and end up as cells of a HeadlessMachine, which the tests read back. PipedLength
 * is held to the same rules, as it must count just the characters that WritePiped shows.
 */
#include "appgen/toolkit/pipe_code_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_machine.h"

namespace velko {
namespace {

class PipeWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device.StartAnsiDevice();
    console.SetTextAttr(kStart);
  }
  // The cells written from the top-left corner, up to the cursor.
  std::vector<uint16_t> Written() {
    std::vector<uint16_t> cells;
    // Row 0 alone is read, up to the cursor's column, so this holds only for text that has not
    // wrapped.
    for (uint8_t column = 0; column < machine.GetCursorPosition().column; ++column) {
      cells.push_back(machine.Cell(column, 0));
    }
    return cells;
  }
  static constexpr uint8_t kStart = 0x12;  // green on blue
  // Members are built in this order, and each later one takes a reference to earlier ones, so
  // reordering them would pass on objects that do not exist yet.
  HeadlessMachine machine;
  Runtime runtime{machine};
  Console console{machine, runtime};
  AnsiDevice device{console};
};

uint16_t CellOf(uint8_t character, uint8_t attribute) {
  return static_cast<uint16_t>(attribute << 8 | character);
}

TEST_F(PipeWriterTest, ConversionRulesDecideWhatIsACode) {
  struct Case {
    const char* text;
    const char* shown;   // the characters written
    uint8_t attrOfLast;  // the attribute of the last one written
    uint8_t attrAfter;   // TextAttr after the call
  };
  // Numbers 0 to 15 replace the low four bits of the attribute and 16 to 23 the background: from
  // 0x12, |07 gives 0x17 and |23 gives 0x72. Anything else, such as |24 or a code cut short by the
  // end of the text, is shown as written. In "||07x" the first bar is shown and the second starts
  // the code.
  const Case cases[] = {
      {"|07x", "x", 0x17, 0x17},      {"| 7x", "x", 0x17, 0x17},    {"|+7x", "x", 0x17, 0x17},
      {"|$7x", "x", 0x17, 0x17},      {"|-0x", "x", 0x10, 0x10},    {"|16x", "x", 0x02, 0x02},
      {"|23x", "x", 0x72, 0x72},      {"|$Fx", "x", 0x1F, 0x1F},    {"|$ax", "x", 0x1A, 0x1A},
      {"|24x", "|24x", 0x12, 0x12},   {"|-1x", "|-1x", 0x12, 0x12}, {"|7 x", "|7 x", 0x12, 0x12},
      {"|abx", "|abx", 0x12, 0x12},   {"|  x", "|  x", 0x12, 0x12}, {"|+ x", "|+ x", 0x12, 0x12},
      {"|$ x", "|$ x", 0x12, 0x12},   {"||07x", "|x", 0x17, 0x17},  {"ab|7", "ab|7", 0x12, 0x12},
      {"ab|", "ab|", 0x12, 0x12},     {"|7", "|7", 0x12, 0x12},     {"|", "|", 0x12, 0x12},
      {"|15A|09B", "AB", 0x19, 0x19}, {"|04|20Z", "Z", 0x44, 0x44}, {"x|07", "x", 0x12, 0x17},
  };
  for (const Case& c : cases) {
    HeadlessMachine pc;
    Runtime rt(pc);
    Console con(pc, rt);
    AnsiDevice dev(con);
    dev.StartAnsiDevice();
    con.SetTextAttr(kStart);
    WritePiped(con, dev, PascalString(c.text));
    const std::string shown = c.shown;
    ASSERT_EQ(pc.GetCursorPosition().column, shown.size()) << c.text;
    EXPECT_EQ(pc.RowBytes(0).substr(0, shown.size()), shown) << c.text;
    // Each case shows at least one character, which the subtraction needs; the empty text has its
    // own test.
    EXPECT_EQ(pc.Attribute(static_cast<uint8_t>(shown.size() - 1), 0), c.attrOfLast) << c.text;
    EXPECT_EQ(con.TextAttr(), c.attrAfter) << c.text;
    EXPECT_EQ(PipedLength(PascalString(c.text)), shown.size()) << c.text;
  }
}

TEST_F(PipeWriterTest, EmptyTextWritesNothing) {
  WritePiped(console, device, PascalString(""));
  EXPECT_EQ(machine.GetCursorPosition().column, 0);
  EXPECT_EQ(console.TextAttr(), kStart);
  EXPECT_EQ(PipedLength(PascalString("")), 0);
}

TEST_F(PipeWriterTest, EachColourTakesEffectBeforeTheNextCharacterIsPlaced) {
  WritePiped(console, device, PascalString("|14a|17b|03c"));
  // |17 asks for background 1, which is already set, so b keeps the 0x1E that |14 gave to a.
  EXPECT_EQ(Written(),
            (std::vector<uint16_t>{CellOf('a', 0x1E), CellOf('b', 0x1E), CellOf('c', 0x13)}));
}

TEST_F(PipeWriterTest, CharactersGoThroughTheAnsiDevice) {
  // An escape sequence inside the text is interpreted, not drawn; the pipe
  // code before it and the device's own colour both apply.
  WritePiped(console, device, PascalString("|14\x1B[44mX\x1B[2CY"));
  EXPECT_EQ(machine.Cell(0, 0), CellOf('X', 0x1E));
  // X leaves the cursor at column 1 and the escape sequence moves it two further, so Y lands in
  // column 3.
  EXPECT_EQ(machine.Cell(3, 0), CellOf('Y', 0x1E));
  EXPECT_EQ(console.TextAttr(), 0x1E);
}

TEST(PipedLength, CountsIn8Bits) {
  std::string text;
  // 85 codes of three characters make 255, the longest text a Pascal string holds, with nothing to
  // show.
  for (int i = 0; i < 85; ++i) text += "|07";
  EXPECT_EQ(PipedLength(PascalString(text)), 0);
  EXPECT_EQ(PipedLength(PascalString(std::string(255, 'x'))), 255);
}

}  // namespace
}  // namespace velko
