/*
 * Parses an installed TrueType font with OutlineFont and checks that rasterizing it at 16 lines
 * gives the expected bitmap bytes. The fixture reads and parses the font anew before each of its
 * tests, so those tests fail where the font is not installed. The other tests cover refusals,
 * which come back as an empty result with a message in the error string.
 */
#include "platform/web/font/outline_font.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velko {
namespace {

// The TrueType form of the VGA ROM font, from Debian's fonts-pc (installed
// with the build's packages).
constexpr const char* kVgaFont = "/usr/share/fonts/pc/Px_IBM_VGA8.ttf";

class OutlineFontTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests can dereference font_
  // without checking it.
  void SetUp() override {
    std::ifstream in(kVgaFont, std::ios::binary);
    ASSERT_TRUE(in) << kVgaFont << " is missing: apt-get install fonts-pc";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string error;
    font_ = OutlineFont::Parse(bytes.str(), error);
    ASSERT_TRUE(font_) << error;
  }
  // ASSERT cannot be used in a function that returns a value. On failure the empty vector also
  // fails the caller's comparison, and the remaining cases still run.
  std::vector<uint8_t> Glyph(char32_t codePoint) {
    std::string error;
    const auto rows = font_->Rasterize(codePoint, 16, error);
    EXPECT_TRUE(rows) << error;
    return rows ? *rows : std::vector<uint8_t>{};
  }
  std::optional<OutlineFont> font_;
};

// The ROM font's glyphs as the VGA draws them, dot for dot.
TEST_F(OutlineFontTest, GlyphsComeBackAsTheRomFontsBitmaps) {
  struct Case {
    char32_t codePoint;
    std::vector<uint8_t> rows;
  };
  // One byte per scan line from the top, with bit 7 as the leftmost dot: the third line of A,
  // 0x10, is a single dot, and 0x38 below it is three.
  const Case cases[] = {
      {U'A',
       {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00,
        0x00}},
      {U'g',
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x76, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x7C, 0x0C, 0xCC, 0x78,
        0x00}},                                     // the descender reaches line 14
      {U'\u2588', std::vector<uint8_t>(16, 0xFF)},  // █ fills the cell
      {U'\u2502', std::vector<uint8_t>(16, 0x18)},  // │ runs through every line
      {U'\u2500', {0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},  // ─ on line 7
      {U'\u2591',
       {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11,
        0x44}},  // ░
      {U' ', std::vector<uint8_t>(16, 0x00)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned long>(c.codePoint));
    EXPECT_EQ(Glyph(c.codePoint), c.rows);
  }
}

TEST_F(OutlineFontTest, ACharacterTheFontLacksIsReported) {
  std::string error;
  EXPECT_FALSE(font_->Rasterize(U'\u4E00', 16, error));
  EXPECT_NE(error.find("no glyph"), std::string::npos) << error;
}

TEST_F(OutlineFontTest, ACellTheEmDoesNotDivideIntoIsRefused) {
  std::string error;
  // At 16 lines each line takes exactly 100 units; at 14 it would take about 114.3.
  EXPECT_FALSE(font_->Rasterize(U'A', 14, error));  // 1600 units do not make 14 whole lines
  EXPECT_NE(error.find("scan lines"), std::string::npos) << error;
}

TEST(OutlineFont, BytesThatAreNoTrueTypeFontAreRefused) {
  // The 300 zero bytes have room for a TrueType header, so a missing header cannot be the reason
  // for that refusal.
  for (const std::string& bytes :
       {std::string(), std::string("not a font at all"), std::string(300, '\0')}) {
    std::string error;
    EXPECT_FALSE(OutlineFont::Parse(bytes, error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace velko
