// ANSI art for the picture tool: where a file's art ends (SAUCE record,
// comment block, end-of-file mark), which paths are art, and how many rows
// the drawn art has.
#include "tools/pictures/ansi_art.h"

#include <gtest/gtest.h>

#include <string>

namespace velko {
namespace {

// A SAUCE record of a character file: width, height and comment lines.
std::string Sauce(unsigned columns, unsigned rows, uint8_t comments) {
  std::string record = "SAUCE00";
  record.resize(128, ' ');
  record[94] = 1;  // DataType: character
  record[95] = 1;  // FileType: ANSi
  record[96] = static_cast<char>(columns & 0xFF);
  record[97] = static_cast<char>(columns >> 8);
  record[98] = static_cast<char>(rows & 0xFF);
  record[99] = static_cast<char>(rows >> 8);
  record[104] = static_cast<char>(comments);
  return record;
}

TEST(AnsiArtText, EndsAtTheSauceRecordItsCommentsOrTheEndOfFileMark) {
  const std::string art = "\x1B[1;31mred\x1B[0m\r\n";
  const std::string comment = "COMNT" + std::string(64, 'c') + std::string(64, 'd');
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"bare", art},
      {"end-of-file mark", art + "\x1A"},
      {"mark and SAUCE", art + "\x1A" + Sauce(80, 2, 0)},
      {"SAUCE without the mark", art + Sauce(80, 2, 0)},
      {"mark, comments and SAUCE", art + "\x1A" + comment + Sauce(80, 2, 2)},
      {"comments and SAUCE without the mark", art + comment + Sauce(80, 2, 2)},
      {"something after the mark", art + "\x1Agarbage"},
  };
  for (const Case& c : cases) EXPECT_EQ(AnsiArtText(c.file), art) << c.what;
}

TEST(AnsiArtText, ReadsTheSizeASauceRecordGives) {
  const SauceRecord sauce = ReadSauce("art\x1A" + Sauce(160, 42, 0));
  EXPECT_TRUE(sauce.present);
  EXPECT_EQ(sauce.columns, 160u);
  EXPECT_EQ(sauce.rows, 42u);
  EXPECT_FALSE(ReadSauce("plain art, no record").present);
  EXPECT_FALSE(ReadSauce(std::string(200, 'x')).present);
}

TEST(AnsiArtPath, IsAnythingEndingInDotAnsInAnyCase) {
  for (const char* yes : {"a.ans", "A.ANS", "dir/x.Ans", ".ans"}) EXPECT_TRUE(IsAnsiArtPath(yes));
  for (const char* no : {"a.asc", "a.ans.bin", "ans", "a.an", "a_ans"}) {
    EXPECT_FALSE(IsAnsiArtPath(no)) << no;
  }
}

int DrawnRows(const std::string& text) {
  auto drawn = DrawAnsiArt(text);
  if (auto* error = std::get_if<std::string>(&drawn)) {
    ADD_FAILURE() << *error;
    return -1;
  }
  const AnsiArtScreen& screen = std::get<AnsiArtScreen>(drawn);
  EXPECT_EQ(screen.cells.size(), static_cast<size_t>(screen.rows) * 160);
  return screen.rows;
}

TEST(DrawAnsiArt, HasTheRowsItsLinesAndItsVisibleCellsReach) {
  struct Case {
    const char* what;
    std::string text;
    int rows;
  };
  const Case cases[] = {
      {"one line ended", "one\r\n", 1},
      {"one line open", "one", 1},
      {"two lines", "one\r\ntwo\r\n", 2},
      {"a full row wraps at once", std::string(80, '=') + "\r\n", 2},
      {"blank lines at the end", "one\r\n\r\n\r\n", 3},
      {"a blank line in colour", "one\r\n\x1B[44m \x1B[0m\r\n", 2},
      {"the cursor back at the top", "one\r\ntwo\r\nthree\x1B[1;1H", 3},
      {"nothing", "", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(DrawnRows(c.text), c.rows) << c.what;
}

// The tallest art is 254 rows, whether its last line ends in CR LF or not;
// a colour reset after that line end draws nothing and is no row more.
TEST(DrawAnsiArt, TakesArtOfUpTo254RowsAndRefusesTallerArt) {
  struct Case {
    int lines;
    const char* end;  // after the last line
  };
  const Case cases[] = {
      {253, ""}, {253, "\r\n"}, {254, ""},         {254, "\r\n"}, {254, "\r\n\x1B[0m"},
      {255, ""}, {255, "\r\n"}, {254, "\r\n\r\n"},
  };
  for (const Case& c : cases) {
    std::string text;
    for (int i = 0; i < c.lines; ++i) text += std::string(i == 0 ? "" : "\r\n") + "x";
    text += c.end;
    const int rows = c.lines + (std::string(c.end) == "\r\n\r\n" ? 1 : 0);
    const std::string what = std::to_string(c.lines) + " lines, then '" + c.end + "'";
    auto drawn = DrawAnsiArt(text);
    if (rows <= kTallestAnsiArt) {
      ASSERT_TRUE(std::holds_alternative<AnsiArtScreen>(drawn)) << what;
      EXPECT_EQ(std::get<AnsiArtScreen>(drawn).rows, rows) << what;
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(drawn)) << what;
      EXPECT_EQ(std::get<std::string>(drawn), "taller than 254 rows") << what;
    }
  }
}

TEST(DrawAnsiArt, DrawsThroughTheAnsiDevice) {
  auto drawn = DrawAnsiArt("\x1B[1;33;44mA\x1B[0mB\x1B[2CC");
  ASSERT_TRUE(std::holds_alternative<AnsiArtScreen>(drawn));
  const std::vector<uint8_t>& cells = std::get<AnsiArtScreen>(drawn).cells;
  EXPECT_EQ(cells[0], 'A');
  EXPECT_EQ(cells[1], 0x1E);  // yellow on blue
  EXPECT_EQ(cells[2], 'B');
  EXPECT_EQ(cells[3], 0x07);
  EXPECT_EQ(cells[8], 'C');  // two cells on
}

}  // namespace
}  // namespace velko
