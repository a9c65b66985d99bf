// The compiled-in pictures against their layout tables, cell by cell. The
// expected pictures are built here from the tables alone, not from the
// generator's sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "appgen/dialogue/screen_image_data.h"
#include "platform/common/cp437.h"

namespace velko {
namespace {

// One screen cell. The defaulted comparison covers both members, so two blanks with different
// attributes count as different even though they may look alike.
struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0;
  bool operator==(const Cell&) const = default;
};

using Grid = std::array<Cell, 4000>;

// The starting point for the expected pictures: 80 columns by 50 rows of blanks, onto which the
// content is then put.
Grid Blank(uint8_t attribute) {
  Grid grid;
  grid.fill(Cell{' ', attribute});
  return grid;
}

// UTF-8 text as CP437 bytes, one cell per code point.
std::vector<uint8_t> Cp437(std::string_view utf8) {
  std::vector<uint8_t> bytes;
  while (!utf8.empty()) {
    size_t used = 0;
    auto point = DecodeUtf8(utf8, used);
    auto byte = UnicodeToCp437(point.value_or(0));
    // EXPECT does not stop the loop. A character without a CP437 byte fails the test but still
    // takes one cell as '?', so the cells after it keep their columns.
    EXPECT_TRUE(byte.has_value());
    bytes.push_back(byte.value_or('?'));
    utf8.remove_prefix(used);
  }
  return bytes;
}

// Writes one cell per code point, left to right from the given column, and replaces what was
// there. Column 2 on row 3 is cell 242, so "▄██" fills 242 to 244 although it is nine bytes of
// UTF-8. Nothing clips at column 79: longer text would run on into the next row.
void Put(Grid& grid, int column, int row, std::string_view utf8, uint8_t attribute) {
  for (uint8_t byte : Cp437(utf8)) grid[row * 80 + column++] = Cell{byte, attribute};
}

// Skips the 6-byte header and reads character and attribute pairs. Cell 81, row 1 and column 1,
// comes from bytes 168 and 169. The last byte read is 8005, so the block must hold at least 8006
// bytes.
Grid FromBlock(const uint8_t* block) {
  Grid grid;
  for (int i = 0; i < 4000; ++i) grid[i] = Cell{block[6 + 2 * i], block[7 + 2 * i]};
  return grid;
}

// Reports differing cells with their row and column and gives up after twelve, so a picture that
// is shifted as a whole does not flood the log with thousands of failures.
void ExpectSame(const Grid& actual, const Grid& expected, const std::string& what) {
  int faults = 0;
  for (int i = 0; i < 4000 && faults < 12; ++i) {
    if (actual[i] == expected[i]) continue;
    ++faults;
    // std::hex stays in force on the stream, so std::dec has to come before the expected
    // character, or it would be printed in hexadecimal next to a decimal one.
    ADD_FAILURE() << what << " row " << i / 80 << ", column " << i % 80 << ": character "
                  << int(actual[i].character) << " attribute 0x" << std::hex
                  << int(actual[i].attribute) << ", expected character " << std::dec
                  << int(expected[i].character) << " attribute 0x" << std::hex
                  << int(expected[i].attribute);
  }
}

// Indexed by image number. Slot 0 is null so that image n is kImages[n]; loops over the table have
// to start at 1, since FromBlock reads through the pointer without a check.
const uint8_t* const kImages[9] = {
    nullptr,
    screen_image_data::kImage1,
    screen_image_data::kImage2,
    screen_image_data::kImage3,
    screen_image_data::kImage4,
    screen_image_data::kImage5,
    screen_image_data::kImage6,
    screen_image_data::kImage7,
    screen_image_data::kImage8,
};

TEST(ScreenImageLayout, EveryPictureHasTheScreenImageHeader) {
  // Begins at slot 1 to leave out the null entry. The backdrop has no image number and is added by
  // hand.
  std::vector<const uint8_t*> blocks(kImages + 1, kImages + 9);
  blocks.push_back(screen_image_data::kMenuBackdrop);
  for (const uint8_t* block : blocks) {
    // 80, 50, 8000 as 16-bit little-endian words.
    const uint8_t header[6] = {0x50, 0x00, 0x32, 0x00, 0x40, 0x1F};
    // The third word is 80 * 50 * 2 = 8000, the size of the cells after the header. As 0x1F40 with
    // the low byte first it gives 0x40, 0x1F.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(block[i], header[i]) << "header byte " << i;
  }
}

// The frame shared by the seven forms: row, first column, characters,
// attribute.
struct FrameRun {
  int row;
  int column;
  const char* text;
  uint8_t attribute;
};
// A run has a single attribute, so a row is split wherever the colour changes: on row 3 the left
// ornament is columns 0-1, 2-4 and 5-6. The frame reaches column 77 at most and leaves row 10
// empty. On the field rows it keeps to columns 4-6 and 71-73, clear of labels and field areas.
const FrameRun kFrame[] = {
    {2, 0, "▓▀▀▀", 0x7F},     {2, 4, "▄", 0x08},      {2, 73, "▄", 0x08},
    {2, 74, "▀▀▀▓", 0x7F},    {3, 0, "▒ ", 0x7F},     {3, 2, "▄██", 0x78},
    {3, 5, "█▄", 0x08},       {3, 71, "▄█", 0x08},    {3, 73, "██▄ ", 0x78},
    {3, 77, "▒", 0x7F},       {4, 2, "▀█████", 0x08}, {4, 70, "█████▀", 0x08},
    {5, 4, "▀█▀", 0x08},      {5, 71, "▀█▀", 0x08},   {6, 4, "▓▄▓", 0x08},
    {6, 71, "▓▄▓", 0x08},     {7, 4, "▒▓▒", 0x08},    {7, 71, "▒▓▒", 0x08},
    {8, 4, "░▒░", 0x08},      {8, 71, "░▒░", 0x08},   {9, 5, "░", 0x08},
    {9, 72, "░", 0x08},       {11, 5, "░", 0x08},     {11, 72, "░", 0x08},
    {12, 4, "░▒░", 0x08},     {12, 71, "░▒░", 0x08},  {13, 4, "▒▓▒", 0x08},
    {13, 71, "▒▓▒", 0x08},    {14, 4, "▓▀▓", 0x08},   {14, 71, "▓▀▓", 0x08},
    {15, 4, "▄█▄", 0x08},     {15, 71, "▄█▄", 0x08},  {16, 2, "▄█████", 0x08},
    {16, 70, "█████▄", 0x08}, {17, 0, "▒ ", 0x7F},    {17, 2, "▀", 0x78},
    {17, 3, "███▀", 0x08},    {17, 71, "▀███", 0x08}, {17, 75, "▀ ", 0x78},
    {17, 77, "▒", 0x7F},      {18, 0, "▓▄▄▄", 0x7F},  {18, 4, "▀", 0x08},
    {18, 73, "▀", 0x08},      {18, 74, "▄▄▄▓", 0x7F},
};

// A field row of a form: its label and field area. lastColumn 0 is a Yes/No
// field.
struct FieldRow {
  const char* label;
  int firstColumn;
  int lastColumn;
};
// Zero can serve as the marker because field areas start at column 15 or 23, so no real area could
// end there.
constexpr int kYesNo = 0;

// The layout of one form. Entry i of rows belongs to screen row 6 + i, so the order of the entries
// is part of the layout; row 14 is not in the table and is added by ExpectedForm.
struct Form {
  uint8_t image;
  uint8_t background;
  FieldRow rows[8];  // rows 6 to 13
};
// Images 2 to 8; the title, image 1, has tests of its own. Both columns are inclusive, so 23 to 24
// is a field of two characters and 23 to 67 one of 45.
const Form kForms[] = {
    {2,
     0x0F,
     {{"Handle", 23, 67},
      {"Real Name", 23, 67},
      {"Voice Number", 23, 34},
      {"Data Number", 23, 34},
      {"City", 23, 67},
      {"State", 23, 24},
      {"Affiliations", 23, 67},
      {"Comments", 23, 67}}},
    {3,
     0x01,
     {{"iCE", 15, 67},
      {"ACiD", 15, 67},
      {"CiA", 15, 67},
      {"RZR", 15, 67},
      {"THG", 15, 67},
      {"TDT", 15, 67},
      {"PTG", 15, 67},
      {"FLT", 15, 67}}},
    {4,
     0x01,
     {{"Program", 23, 67},
      {"Experience", 23, 67},
      {"# Per Month", 23, 67},
      {"Rating, 1-10", 23, 24},
      {"ANSi", 23, kYesNo},
      {"VGA", 23, kYesNo},
      {"RIP", 23, kYesNo},
      {"Comments", 23, 67}}},
    {5,
     0x01,
     {{"Experience", 23, 67},
      {"# Per Month", 23, 67},
      {"Rating, 1-10", 23, 24},
      {"Red Box", 23, 67},
      {"Beige Box", 23, 67},
      {"ESS", 23, 67},
      {"PBX", 23, 67},
      {"Comments", 23, 67}}},
    {6,
     0x01,
     {{"Experience", 23, 67},
      {"Rating, 1-10", 23, 24},
      {"Languages", 23, 67},
      {"Graphics", 23, kYesNo},
      {"Sound", 23, kYesNo},
      {"COM Routines", 23, kYesNo},
      {"Loaders", 23, kYesNo},
      {"Comments", 23, 67}}},
    {7,
     0x01,
     {{"Best Board 1", 23, 67},
      {"Best Board 2", 23, 67},
      {"Best Board 3", 23, 67},
      {"Days To Send", 23, 24},
      {"Phreak Calls", 23, kYesNo},
      {"Call LD", 23, kYesNo},
      {"Use PBX's", 23, kYesNo},
      {"Comments", 23, 67}}},
    {8,
     0x09,
     {{"Board Name", 23, 67},
      {"Board Affils", 23, 67},
      {"Board Nets", 23, 67},
      {"SysOp Handle", 23, 67},
      {"Oldest Files", 23, 25},
      {"# Of Users", 23, 25},
      {"LD Callers", 23, kYesNo},
      {"Comments", 23, 67}}},
};

// Draws a label from column 9, a colon in the column before the field, and then the field area.
// The first letter is bright (0x09) and the rest dark (0x01) unless the whole label is to be
// bright. For "City" on row 10 the label fills columns 9 to 12, the colon stands in 22 and the
// dots run from 23 to 67. Labels are written byte by byte without Cp437, so they must stay plain
// ASCII.
void PutField(Grid& grid, int row, const FieldRow& field, bool allLabelBright) {
  const std::string_view label = field.label;
  for (size_t i = 0; i < label.size(); ++i) {
    const uint8_t attribute = i == 0 || allLabelBright ? 0x09 : 0x01;
    grid[row * 80 + 9 + static_cast<int>(i)] = Cell{static_cast<uint8_t>(label[i]), attribute};
  }
  Put(grid, field.firstColumn - 1, row, ":", 0x09);
  // Has to be tested before the dot loop, which would draw nothing for a last column of 0. With
  // the field at column 23, "Yes" takes 23-25, the slash 26 and "No" 27-28, and "Yes" alone is
  // highlighted.
  if (field.lastColumn == kYesNo) {
    Put(grid, field.firstColumn, row, "Yes", 0x1F);
    Put(grid, field.firstColumn + 3, row, "/", 0x08);
    Put(grid, field.firstColumn + 4, row, "No", 0x07);
    return;
  }
  for (int column = field.firstColumn; column <= field.lastColumn; ++column) {
    Put(grid, column, row, "∙", 0x17);
  }
}

// Builds a form in layers: background, frame, field rows, row 14, then the exceptions. Later
// layers overwrite earlier ones, so the exceptions must come last. Image 4 is the form whose
// labels are bright throughout.
Grid ExpectedForm(const Form& form) {
  Grid grid = Blank(form.background);
  for (const FrameRun& run : kFrame) Put(grid, run.column, run.row, run.text, run.attribute);
  for (int i = 0; i < 8; ++i) PutField(grid, 6 + i, form.rows[i], form.image == 4);
  // Image 3 uses row 14 for a ninth name. The other forms continue the comment there, with the
  // colon at column 9 and 58 dots in columns 10 to 67, wider than the line above.
  if (form.image == 3) {
    PutField(grid, 14, FieldRow{"TGT", 15, 67}, false);
  } else {
    Put(grid, 9, 14, ":", 0x09);  // the second comment line
    for (int column = 10; column <= 67; ++column) Put(grid, column, 14, "∙", 0x17);
  }
  // What single forms do differently.
  if (form.image == 5) Put(grid, 9, 7, "# ", 0x09);
  // Row 10 has a three-character field in columns 23-25, which leaves room for "Days" in 27-30. On
  // row 11 the blank replaces the colon PutField has just drawn, so this cannot move ahead of the
  // field loop.
  if (form.image == 8) {
    Put(grid, 27, 10, "D", 0x09);
    Put(grid, 28, 10, "ays", 0x01);
    Put(grid, 22, 11, " ", 0x09);  // no colon after "# Of Users"
  }
  return grid;
}

TEST(ScreenImageLayout, EveryFormIsItsFrameLabelsAndFieldAreasOnItsBackground) {
  for (const Form& form : kForms) {
    ExpectSame(FromBlock(kImages[form.image]), ExpectedForm(form),
               "image " + std::to_string(form.image));
  }
}

TEST(ScreenImageLayout, FormsShareTheFrameCellForCell) {
  // Cell by cell the frame rows of every form agree wherever image 2 has an
  // ornament, whatever the form's background.
  const Grid first = FromBlock(kImages[2]);
  for (uint8_t image = 3; image <= 8; ++image) {
    const Grid other = FromBlock(kImages[image]);
    // Takes just the positions from the table and compares the compiled-in pictures with each
    // other. The length must be counted in CP437 bytes: "▓▀▀▀" is four cells but twelve bytes of
    // UTF-8.
    for (const FrameRun& run : kFrame) {
      for (int i = 0; i < static_cast<int>(Cp437(run.text).size()); ++i) {
        const int at = run.row * 80 + run.column + i;
        EXPECT_EQ(other[at], first[at]) << "image " << int(image) << " row " << run.row;
      }
    }
  }
}

TEST(ScreenImageLayout, MenuBackdropIsTheGreyPanel) {
  struct PanelRow {
    const char* edge;
    uint8_t edgeAttribute;
    const char* inside;  // repeated over columns 21-58
    uint8_t insideAttribute;
  };
  const PanelRow rows[9] = {
      {"█", 0x0F, "▀", 0x7F}, {"▓", 0x7F, " ", 0x7F}, {"▒", 0x7F, " ", 0x7F},
      {"░", 0x7F, " ", 0x7F}, {"█", 0x07, " ", 0x7F}, {"░", 0x78, " ", 0x7F},
      {"▒", 0x78, " ", 0x7F}, {"▓", 0x78, " ", 0x7F}, {"█", 0x08, "▄", 0x78},
  };
  // The panel covers rows 6 to 14 and columns 20 to 59. The edges fade from row to row, while the
  // inside changes just on the first and last row, where half blocks form the border.
  Grid expected = Blank(0x0F);
  for (int i = 0; i < 9; ++i) {
    Put(expected, 20, 6 + i, rows[i].edge, rows[i].edgeAttribute);
    Put(expected, 59, 6 + i, rows[i].edge, rows[i].edgeAttribute);
    for (int column = 21; column <= 58; ++column) {
      Put(expected, column, 6 + i, rows[i].inside, rows[i].insideAttribute);
    }
  }
  ExpectSame(FromBlock(screen_image_data::kMenuBackdrop), expected, "backdrop");
}

// The title: the logo's colours, the ornament runs and the slogan's letter
// colouring. The artwork itself is free.
TEST(ScreenImageLayout, TitleLogoUsesOnlyItsColoursAndStaysInItsRectangle) {
  const Grid title = FromBlock(kImages[1]);
  const uint8_t allowed[] = {0x7F, 0x7C, 0x77, 0x0C, 0x0F, 0x4C, 0x4F, 0x07};
  int letterCells = 0, barCells = 0, ruleCells = 0;
  for (int row = 0; row <= 10; ++row) {
    for (int column = 0; column < 80; ++column) {
      const Cell cell = title[row * 80 + column];
      // Row 10 separates the logo from the slogan, and columns 74 to 79 stay empty, so the artwork
      // is limited to rows 0-9 and columns 0-73.
      if (row == 10 || column > 73) {
        EXPECT_EQ(cell, (Cell{' ', 0x0F})) << "row " << row << ", column " << column;
        continue;
      }
      // Plain blanks are skipped here, so a cell with attribute 0x0F further down is a drawn
      // character and has to belong to a rule.
      if (cell == Cell{' ', 0x0F}) continue;
      EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), cell.attribute),
                std::end(allowed))
          << "row " << row << ", column " << column << " attribute 0x" << std::hex
          << int(cell.attribute);
      if (cell.attribute == 0x0C) ++letterCells;
      // A high nibble of 7 is the grey background, which marks a cell as part of a bar whatever
      // its foreground colour.
      if ((cell.attribute & 0xF0) == 0x70) {
        ++barCells;
        // Shade bars: only the shade characters on grey.
        EXPECT_TRUE((cell.character >= 0xB0 && cell.character <= 0xB2) || cell.attribute == 0x77)
            << "row " << row << ", column " << column;
      }
      if (cell.attribute == 0x0F) {
        ++ruleCells;
        EXPECT_TRUE(row == 0 || row == 9) << "rules stand above and below the letters";
        // 0xDC is the lower half block and 0xDF the upper one, so both rules lie against the
        // letters between them.
        EXPECT_EQ(cell.character, row == 0 ? 0xDC : 0xDF);
      }
    }
  }
  // The checks in the loop pass over blanks, so an empty picture would satisfy them. These totals
  // make sure that letters, bars and rules are really there.
  EXPECT_GT(letterCells, 100);
  EXPECT_EQ(barCells, 5 * 2 * 10);  // a bar on each side of each letter, rows 0-9
  EXPECT_GT(ruleCells, 20);
  // The lower rows of the bars turn red, then plain grey.
  EXPECT_EQ(title[0].attribute, 0x7F);
  EXPECT_EQ(title[9 * 80].attribute, 0x77);
}

TEST(ScreenImageLayout, TitleRowElevenIsTheSloganBetweenTwoOrnamentRuns) {
  const Grid title = FromBlock(kImages[1]);
  const Cell* row = &title[11 * 80];
  // Left run "▄▀█" repeated from column 0, the right run its mirror image.
  const Cell pattern[3] = {{0xDC, 0x0F}, {0xDF, 0x08}, {0xDB, 0x07}};
  // Ten cells hold three full patterns and one more first cell: i = 9 gives 0xDC with 0x0F at
  // columns 9 and 64. Counting down from 73 makes the right run the mirror image.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(row[i], pattern[i % 3]) << "column " << i;
    EXPECT_EQ(row[73 - i], pattern[i % 3]) << "column " << 73 - i;
  }
  for (int column : {10, 63, 74, 75, 76, 77, 78, 79}) EXPECT_EQ(row[column], (Cell{' ', 0x0F}));

  // The slogan fills columns 11-62. Every main word (one that ends in a
  // capital) goes dark grey, light grey, white..., light grey, dark grey;
  // the first letter of every word is a dark grey capital.
  std::string slogan;
  // Index i of the string is column 11 + i, and the attribute checks below rely on that offset.
  for (int column = 11; column <= 62; ++column) slogan.push_back(char(row[column].character));
  EXPECT_NE(slogan.front(), ' ');
  EXPECT_NE(slogan.back(), ' ');
  size_t start = 0;
  int mainWords = 0;
  while (start < slogan.size()) {
    size_t end = slogan.find(' ', start);
    if (end == std::string::npos) end = slogan.size();
    size_t letters = end;
    while (letters > start && slogan[letters - 1] == ',') --letters;
    const std::string word = slogan.substr(start, letters - start);
    // Two blanks in a row would give an empty word. Stopping here keeps front() and back() below
    // from being called on it.
    ASSERT_GE(word.size(), 2u) << slogan;
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(word.front()))) << word;
    const bool main = std::isupper(static_cast<unsigned char>(word.back())) != 0;
    for (size_t i = 0; i < word.size(); ++i) {
      const uint8_t attribute = row[11 + start + i].attribute;
      if (!main) {
        EXPECT_EQ(attribute, i == 0 ? 0x08 : 0x07) << word;
        continue;
      }
      ++mainWords;
      // The outer letters are tested first, so short words work too: five letters give 08, 07, 0F,
      // 07, 08, three give 08, 07, 08 and two give 08, 08.
      const size_t last = word.size() - 1;
      const uint8_t expected = (i == 0 || i == last)       ? 0x08
                               : (i == 1 || i == last - 1) ? 0x07
                                                           : 0x0F;
      EXPECT_EQ(attribute, expected) << word << " letter " << i;
    }
    // Goes from the first comma through the blank at end. For the last word end is the length of
    // the slogan, so the second condition keeps the index inside it.
    for (size_t i = letters; i <= end && i < slogan.size(); ++i) {  // commas and blanks
      const uint8_t attribute = row[11 + i].attribute;
      EXPECT_TRUE(attribute == 0x07 || attribute == 0x08) << "column " << 11 + i;
    }
    start = end + 1;
  }
  // Raised for each letter of a main word. Zero would mean the main colouring was not tested at
  // all.
  EXPECT_GT(mainWords, 0);
}

TEST(ScreenImageLayout, RowsOutsideTheContentAreBlanksInTheBackground) {
  struct Image {
    const uint8_t* block;
    uint8_t background;
    int firstRow, lastRow;
  };
  std::vector<Image> images = {{screen_image_data::kMenuBackdrop, 0x0F, 6, 14},
                               {kImages[1], 0x0F, 0, 11}};
  // The forms bring their own background, so a blank in another form's colour fails as well. For
  // the title this is the check that reaches rows 12 to 49.
  for (const Form& form : kForms) images.push_back({kImages[form.image], form.background, 2, 18});
  for (const Image& image : images) {
    const Grid grid = FromBlock(image.block);
    for (int row = 0; row < 50; ++row) {
      if (row >= image.firstRow && row <= image.lastRow) continue;
      for (int column = 0; column < 80; ++column) {
        ASSERT_EQ(grid[row * 80 + column], (Cell{' ', image.background}))
            << "row " << row << ", column " << column;
      }
    }
  }
}

}  // namespace
}  // namespace velko
