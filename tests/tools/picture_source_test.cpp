/*
 * Tests the picture parser, the form parser and the form composer in one process, by the bytes of
 * the encoded screen and the text of the error messages. Each parser returns a variant that holds
 * either its result or a SourceError, so a test first asserts which one it got and only then reads
 * it. The picture sources are put together from kHead, Row and Fixture, and the line numbers in
 * the expected messages follow from the number of lines these give.
 */
#include "tools/pictures/picture_source.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/pictures/form_pictures.h"

namespace velko {
namespace {

// Plain ints, so that a failed comparison prints numbers and not raw characters.
std::pair<int, int> P(int character, int attribute) { return {character, attribute}; }

// A layer row: text at column 0, padded with blanks to 80 cells, in bars.
// Counts code points, so block characters take one cell each.
std::string Row(const std::string& utf8, int cells = 80) {
  int count = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "▓▀A b∙" has 12 bytes but
  // counts as 6 cells.
  for (unsigned char c : utf8) count += (c & 0xC0) != 0x80;
  // The text must not have more than the given number of cells, as the difference would wrap to a
  // huge padding length.
  return "|" + utf8 + std::string(static_cast<size_t>(cells - count), ' ') + "|\n";
}

const std::string kHead =
    "# fixture\n"
    "picture fixture\n"
    "size 80 50\n"
    "blank 01\n"
    "key R 0C\n"
    "key w 7F   # trailing comment\n";

// A two-row fixture at rows 3 and 4.
std::string Fixture(const std::string& chars3, const std::string& attrs3) {
  // The lines after the head are 7 for chars, 8 and 9 for its rows, 10 for attrs, 11 and 12 for
  // its rows. Both layers must cover the same rows.
  return kHead + "chars 3\n" + Row(chars3) + Row("") + "attrs 3\n" + Row(attrs3) + Row("");
}

TEST(PictureSource, FixtureBecomesItsScreenImageAndComesBackTheSame) {
  // The two strings are read column by column: ▓ takes key w, ▀ and A take R, the blank takes
  // none, b takes R and ∙ takes none. A blank key means the attribute of the blank line, 01.
  const std::string source = Fixture("▓▀A b∙", "wRR R ");
  PictureParse parsed = ParsePictureSource(source);
  ASSERT_TRUE(std::holds_alternative<Picture>(parsed))
      << FormatSourceError("fixture.pic", std::get<SourceError>(parsed));
  const auto bytes = EncodeScreenImage(std::get<Picture>(parsed));

  // Columns, rows and cell bytes as little-endian 16-bit numbers; 0x1F40 is 8000, two bytes for
  // each of 80 * 50 cells.
  const uint8_t header[6] = {80, 0, 50, 0, 0x40, 0x1F};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bytes[i], header[i]);
  auto cell = [&](int column, int row) {
    // Cells follow the header row by row, character before attribute: column 0 of row 3 is at 6 +
    // 2 * 240 = 486.
    const int at = 6 + 2 * (row * 80 + column);
    return std::pair<int, int>(bytes[at], bytes[at + 1]);
  };
  EXPECT_EQ(cell(0, 3), P(0xB2, 0x7F));  // ▓
  EXPECT_EQ(cell(1, 3), P(0xDF, 0x0C));  // ▀
  EXPECT_EQ(cell(2, 3), P('A', 0x0C));
  EXPECT_EQ(cell(3, 3), P(' ', 0x01));  // blank key: background
  EXPECT_EQ(cell(4, 3), P('b', 0x0C));
  EXPECT_EQ(cell(5, 3), P(0xF9, 0x01));  // a character on the background
  EXPECT_EQ(cell(79, 4), P(' ', 0x01));
  EXPECT_EQ(cell(0, 0), P(' ', 0x01));  // rows the layers leave out
  EXPECT_EQ(cell(79, 49), P(' ', 0x01));

  // Written out as a source and read again, the picture is byte for byte the
  // same.
  const Picture decoded = DecodeScreenCells(bytes.data() + 6, 0x01, "again");
  const std::optional<std::string> written = WritePictureSource(decoded);
  ASSERT_TRUE(written.has_value());
  PictureParse reread = ParsePictureSource(*written);
  ASSERT_TRUE(std::holds_alternative<Picture>(reread))
      << FormatSourceError("written.pic", std::get<SourceError>(reread)) << "\n"
      << *written;
  // The two pictures have different names, fixture and again, so their encoded bytes are compared.
  EXPECT_EQ(EncodeScreenImage(std::get<Picture>(reread)), bytes);
}

TEST(PictureSource, FaultsNameFileLineColumnAndPictureCell) {
  struct Case {
    const char* what;
    std::string source;
    std::string message;
  };
  // Asking for 81 cells keeps Row from a negative padding and puts the closing bar one cell too
  // late.
  const std::string bad81 = Row(std::string(81, 'x'), 81);
  const Case cases[] = {
      // Line 8 is the first chars row; the cell at picture column 4 is source
      // column 6 (after the bar).
      {"character without a CP437 form", Fixture("abcd€", "RRRRR"),
       "fixture.pic:8:6: picture row 3, column 4: character U+20AC has no CP437 form"},
      {"row one cell short", kHead + "chars 3\n" + Row("", 79),
       "fixture.pic:8:81: picture row 3, column 79: row has 79 cells between the bars, 80 "
       "expected"},
      {"row one cell long", kHead + "chars 3\n" + bad81,
       "fixture.pic:8:82: picture row 3, column 80: row has 81 cells between the bars, 80 "
       "expected"},
      {"row without its closing bar", kHead + "chars 0\n|abc\n",
       "fixture.pic:8:5: picture row 0: row does not end with a bar"},
      {"wrong width", "picture p\nsize 40 50\n",
       "fixture.pic:2:6: wrong size: a screen picture is 80 columns wide, not 40"},
      {"wrong height", "picture p\nsize 80 25\n",
       "fixture.pic:2:9: wrong size: a screen picture is 50 rows high, not 25"},
      {"undefined attribute key", Fixture("ab", "Rz"),
       "fixture.pic:11:3: picture row 3, column 1: attribute key 'z' is not defined"},
      {"rows beyond the screen", kHead + "chars 49\n" + Row("") + Row(""),
       "fixture.pic:9:1: picture row 50: below the last row, 49"},
      {"layers of different rows", kHead + "chars 3\n" + Row("") + "attrs 4\n" + Row(""),
       "fixture.pic:9:1: the attribute layer covers rows 4-4 but the character layer rows 3-3"},
      {"character layer alone", kHead + "chars 3\n" + Row(""),
       "fixture.pic:7:1: character layer without its attribute layer"},
      {"no size", "picture p\n", "fixture.pic:1:1: no 'size 80 50' line"},
      {"unknown directive", "picture p\nsize 80 50\ncolour 3\n",
       "fixture.pic:3:1: unknown directive 'colour'"},
  };
  for (const Case& c : cases) {
    PictureParse parsed = ParsePictureSource(c.source);
    ASSERT_TRUE(std::holds_alternative<SourceError>(parsed)) << c.what;
    const std::string message = FormatSourceError("fixture.pic", std::get<SourceError>(parsed));
    // Only the start is compared, so a message may go on after the expected part.
    EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.what;
  }
}

// A form drawn from a small section table and a one-cell frame.
TEST(FormPictures, FieldsComeFromTheTableAndEditsFollow) {
  // The frame sets a single cell, column 0 of row 2, which no field or edit touches. It shows that
  // the frame is kept, and its neighbour shows what an unset cell becomes.
  PictureParse frame = ParsePictureSource("picture frame\nsize 80 50\nkey d 08\nchars 2\n" +
                                          Row("░") + "attrs 2\n" + Row("d"));
  ASSERT_TRUE(std::holds_alternative<Picture>(frame));
  std::array<SectionSpec, 1> sections{};
  sections[0].section = Section::kSite;
  sections[0].image = 8;
  auto& fields = sections[0].fields;
  // Places in the table count from 1: column 24, row 7 puts the area at column 23 of row 6 and the
  // colon at 22. Length 3 fills columns 23 to 25.
  fields[0] = {"Name", FieldEditor::kText, 24, 7, 3, FieldKind::kText, nullptr};
  // The length of 0 has no effect, since a Yes/No field takes six cells in any case, here 23 to
  // 28.
  fields[1] = {"Ok", FieldEditor::kYesNo, 24, 8, 0, FieldKind::kText, nullptr};
  // Area column 10 puts the colon at 9, where the labels of the other fields begin; this fits only
  // because the field has no label.
  fields[2] = {nullptr, FieldEditor::kText, 11, 9, 2, FieldKind::kText, nullptr};
  // The other six: one-cell fields on rows 10 to 15.
  for (uint8_t i = 3; i < kFieldsPerSection; ++i) {
    // The composer draws every field of the section, so these need places that fit the screen as
    // well.
    fields[i] = {"F", FieldEditor::kText, 24,     static_cast<uint8_t>(i + 7),
                 1,   FieldKind::kText,   nullptr};
  }
  // The text edit starts right of the first field's area and covers columns 27 to 34. The clear
  // hits the colon of the second field, which shows that edits are applied after the fields.
  FormListParse forms =
      ParseFormSource("form 8\nblank 09\ntext 27 6 0F \"Hi there\"  # a comment\nclear 22 7 1\n");
  ASSERT_TRUE(std::holds_alternative<std::vector<FormDescription>>(forms))
      << FormatSourceError("forms.txt", std::get<SourceError>(forms));
  PictureBuild built = ComposeForm(std::get<Picture>(frame),
                                   std::get<std::vector<FormDescription>>(forms)[0], sections);
  ASSERT_TRUE(std::holds_alternative<Picture>(built))
      << FormatSourceError("forms.txt", std::get<SourceError>(built));
  const Picture& picture = std::get<Picture>(built);
  EXPECT_EQ(picture.name, "image8");
  const auto bytes = EncodeScreenImage(picture);
  auto at = [&](int column, int row) {
    const int i = 6 + 2 * (row * 80 + column);
    return std::pair<int, int>(bytes[i], bytes[i + 1]);
  };
  EXPECT_EQ(at(0, 2), P(0xB0, 0x08));  // the frame
  EXPECT_EQ(at(1, 2), P(' ', 0x09));   // the form's background
  EXPECT_EQ(at(9, 6), P('N', 0x09));
  // The form has no labels line, so the first letter and the rest get their separate default
  // attributes.
  EXPECT_EQ(at(10, 6), P('a', 0x01));
  EXPECT_EQ(at(22, 6), P(':', 0x09));
  EXPECT_EQ(at(23, 6), P(0xF9, 0x17));
  EXPECT_EQ(at(25, 6), P(0xF9, 0x17));
  EXPECT_EQ(at(26, 6), P(' ', 0x09));
  EXPECT_EQ(at(27, 6), P('H', 0x0F));
  EXPECT_EQ(at(29, 6), P(' ', 0x0F));
  // A cleared cell is encoded as a blank in the form's own attribute, 09.
  EXPECT_EQ(at(22, 7), P(' ', 0x09));  // cleared colon
  EXPECT_EQ(at(23, 7), P('Y', 0x1F));
  EXPECT_EQ(at(26, 7), P('/', 0x08));
  EXPECT_EQ(at(27, 7), P('N', 0x07));
  EXPECT_EQ(at(9, 8), P(':', 0x09));  // a field without a label
  EXPECT_EQ(at(10, 8), P(0xF9, 0x17));
  EXPECT_EQ(at(12, 8), P(' ', 0x09));
}

TEST(FormPictures, FaultsNameTheLine) {
  struct Case {
    const char* source;
    const char* message;
  };
  // The euro sign is at column 14, just after the quote at 13. The text at column 78 would need
  // cells 78 to 80, one more than the row has, and is reported at its column number.
  const Case cases[] = {
      {"blank 01\n", "forms.txt:1:1: 'form N' must come first"},
      {"form 2\ntext 3 4 0F \"€\"\n", "forms.txt:2:14: character with no CP437 form"},
      {"form 2\ntext 78 4 0F \"abc\"\n", "forms.txt:2:6: runs past column 79"},
      {"form 2\npaint 1 50 1 0F\n", "forms.txt:2:9: not a row 0 to 49"},
      {"form 2\nform 2\n", "forms.txt:2:6: this image has a form already"},
      {"form 2\nshade 1 2\n", "forms.txt:2:1: unknown directive 'shade'"},
  };
  for (const Case& c : cases) {
    FormListParse parsed = ParseFormSource(c.source);
    ASSERT_TRUE(std::holds_alternative<SourceError>(parsed)) << c.source;
    // The whole message is compared here, not just its start.
    EXPECT_EQ(FormatSourceError("forms.txt", std::get<SourceError>(parsed)), c.message);
  }
  // A form for an image no section uses.
  FormListParse parsed = ParseFormSource("\nform 9\n");
  const auto& forms = std::get<std::vector<FormDescription>>(parsed);
  PictureBuild built = ComposeForm(Picture{}, forms[0], kSections);
  ASSERT_TRUE(std::holds_alternative<SourceError>(built));
  EXPECT_EQ(FormatSourceError("forms.txt", std::get<SourceError>(built)),
            "forms.txt:2:1: no section of the field tables is shown as image 9");
}

}  // namespace
}  // namespace velko
