/*
 * Draws 80x25 text frames into RGBA pixels and checks single dots, then checks the decoding of
 * cursor shapes and the timing of blinking. The fixture starts from an almost empty glyph table
 * and a frame of white-on-black spaces; a test changes a few cells, calls Draw and reads dots back
 * by cell position. Draw is given the blink phase as an argument, so the drawing tests do not
 * depend on time.
 */
#include "platform/web/text_screen_raster.h"

#include <gtest/gtest.h>

#include <optional>

namespace velko {
namespace {

// Colours are packed as 0xRRGGBB, the form Dot() rebuilds from the pixel bytes.
constexpr uint32_t kRed = 0xAA0000, kBlue = 0x0000AA, kWhite = 0xFFFFFF, kBlack = 0x000000;

// A small character generator: each glyph the test uses, nothing else.
class TextScreenRasterTest : public ::testing::Test {
 protected:
  TextScreenRasterTest() {
    // 0x81 sets bits 7 and 0, which are dots 0 and 7 of the cell.
    glyphs_[uint8_t{'A'}][3] = 0x81;  // its two edge dots on line 3
    glyphs_[0xC4][7] = 0xFF;          // ─ on line 7
    glyphs_[0xDF][0] = 0x01;          // last of the line graphics range
    glyphs_[0xBF][0] = 0x01;          // just before it
    glyphs_[0xE0][0] = 0x01;          // just after it
    glyphs_[0xDB][0] = 0xFF;          // █, first line only
    // The space has no lit dots in glyphs_, so each cell shows plain background until a test
    // changes it.
    for (CellLook& look : frame_.cells) look = CellLook{' ', false, kWhite, kBlack};
    frame_.cursorShape = 0x2000;  // off unless a test shows it
  }

  // Pixels are four bytes each, in the order red, green, blue, alpha. Every read also checks that
  // the dot is opaque.
  uint32_t Dot(unsigned x, unsigned y) const {
    const uint8_t* p = pixels_.data() + (y * TextScreenRaster::kWidth + x) * 4;
    EXPECT_EQ(p[3], 0xFF);
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
  // The dot at (dot, line) of the cell at (column, row).
  uint32_t CellDot(unsigned column, unsigned row, unsigned dot, unsigned line) const {
    return Dot(column * 9 + dot, row * 16 + line);
  }
  // pixels_ is not cleared between calls, so a second Draw in a test must repaint the dots that
  // changed.
  void Draw(bool lineGraphics = true, BlinkPhase phase = {}) {
    TextScreenRaster(glyphs_).Draw(frame_, lineGraphics, phase, pixels_.data());
  }

  uint8_t glyphs_[256][kGlyphRows] = {};
  Frame frame_;
  RgbaPixels pixels_ = MakeScreenPixels();
};

TEST_F(TextScreenRasterTest, GlyphDotsTakeTheForegroundAndTheRestTheBackground) {
  // The bottom right cell, where a wrong row stride or a loop that stops early would show.
  frame_.At(79, 24) = CellLook{'A', false, kRed, kBlue};
  Draw();
  EXPECT_EQ(CellDot(79, 24, 0, 3), kRed);
  EXPECT_EQ(CellDot(79, 24, 7, 3), kRed);
  // Dots 1 and 6 are unlit in 0x81; dot 8 is the ninth column, which stays background for a
  // letter.
  for (unsigned dot : {1u, 6u, 8u}) EXPECT_EQ(CellDot(79, 24, dot, 3), kBlue) << dot;
  EXPECT_EQ(CellDot(79, 24, 0, 2), kBlue);
  EXPECT_EQ(CellDot(78, 24, 0, 3), kBlack) << "the cell before keeps its own colours";
}

TEST_F(TextScreenRasterTest, LineGraphicsRepeatTheEighthDotSoLinesJoin) {
  struct Case {
    uint8_t character;
    unsigned line;
    bool ninthLit;
  };
  // Each of these glyphs has its eighth dot lit on the tested line, so only the character code
  // decides whether the ninth is lit too.
  const Case cases[] = {{0xC4, 7, true}, {0xDF, 0, true}, {0xBF, 0, false}, {0xE0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.character);
    frame_.At(10, 5) = CellLook{c.character, false, kWhite, kBlack};
    frame_.At(11, 5) = CellLook{c.character, false, kWhite, kBlack};
    Draw();
    EXPECT_EQ(CellDot(10, 5, 7, c.line), kWhite);
    EXPECT_EQ(CellDot(10, 5, 8, c.line), c.ninthLit ? kWhite : kBlack);
    Draw(/*lineGraphics=*/false);
    EXPECT_EQ(CellDot(10, 5, 8, c.line), kBlack) << "line graphics off: the ninth dot is blank";
  }
  // A row of ─ is one unbroken line across the cells.
  for (unsigned column = 0; column < 80; ++column) frame_.At(column, 0).character = 0xC4;
  Draw();
  // ASSERT stops at the first gap instead of reporting up to 720 dots.
  for (unsigned x = 0; x < TextScreenRaster::kWidth; ++x) ASSERT_EQ(Dot(x, 7), kWhite) << x;
}

TEST_F(TextScreenRasterTest, BlinkingCharactersShowOnlyTheirBackgroundInTheOffHalf) {
  frame_.At(0, 0) = CellLook{0xDB, true, kRed, kBlue};
  frame_.At(1, 0) = CellLook{0xDB, false, kRed, kBlue};
  // The first flag is the cursor's visible half, the second that of blinking characters.
  Draw(true, BlinkPhase{true, true});
  EXPECT_EQ(CellDot(0, 0, 0, 0), kRed);
  Draw(true, BlinkPhase{true, false});
  EXPECT_EQ(CellDot(0, 0, 0, 0), kBlue);
  EXPECT_EQ(CellDot(1, 0, 0, 0), kRed) << "a steady cell ignores the blink";
}

TEST_F(TextScreenRasterTest, TheCursorCoversItsScanLinesInTheCellsForeground) {
  frame_.At(3, 2) = CellLook{' ', false, kRed, kBlue};
  frame_.cursorColumn = 3;
  frame_.cursorRow = 2;
  frame_.cursorShape = 0x0607;
  Draw(true, BlinkPhase{true, true});
  for (unsigned dot = 0; dot < 9; ++dot) {
    EXPECT_EQ(CellDot(3, 2, dot, 12), kBlue);
    EXPECT_EQ(CellDot(3, 2, dot, 13), kRed);
    EXPECT_EQ(CellDot(3, 2, dot, 14), kRed);
    EXPECT_EQ(CellDot(3, 2, dot, 15), kBlue);
  }
  Draw(true, BlinkPhase{false, true});
  EXPECT_EQ(CellDot(3, 2, 0, 13), kBlue) << "the cursor's off half";
  frame_.cursorShape = 0x2000;
  // The phase is back in the visible half, so only the shape can hide the cursor here.
  Draw(true, BlinkPhase{true, true});
  EXPECT_EQ(CellDot(3, 2, 0, 13), kBlue) << "a hidden cursor";
}

TEST(CursorLines, ShapesAsTheVgaBiosSetsThem) {
  struct Case {
    uint16_t shape;
    std::optional<CursorLines> lines;
  };
  // The high byte is the start line and the low byte the end line. Small values count lines of an
  // 8-line cell and are stretched to 16, so 6 to 7 becomes 13 to 14, while 0x0D0E is used
  // unchanged.
  const Case cases[] = {
      {0x0607, CursorLines{13, 14}},  // the default underline
      {0x0007, CursorLines{0, 14}},   // a full block in CGA terms
      {0x0D0E, CursorLines{13, 14}},  // lines of the tall cell, as given
      {0x000F, CursorLines{0, 15}},
      {0x0C1F, CursorLines{12, 15}},  // past the cell: to its last line
      {0x2607, std::nullopt},         // bit 5: off
      {0xFFFF, std::nullopt},
      {0x0706, std::nullopt},  // start below end
      {0x1011, std::nullopt},  // starts below the cell
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    EXPECT_EQ(CursorLinesFor(c.shape), c.lines);
  }
}

TEST(BlinkPhase, CursorEveryEightFramesCharactersEverySixteenAtSeventyHertz) {
  // 8 frames at 70 Hz: 114286 us.
  EXPECT_EQ(BlinkPhaseAt(0), (BlinkPhase{true, true}));
  // The exact limit is 8 / 70 s = 114285.7 us, so 114285 still belongs to the first half and
  // 114286 is the first whole microsecond of the next. The later limits round up the same way: 16
  // frames give 228572, 24 give 342858.
  EXPECT_EQ(BlinkPhaseAt(114285), (BlinkPhase{true, true}));
  EXPECT_EQ(BlinkPhaseAt(114286), (BlinkPhase{false, true}));
  EXPECT_EQ(BlinkPhaseAt(228572), (BlinkPhase{true, false}));
  EXPECT_EQ(BlinkPhaseAt(342858), (BlinkPhase{false, false}));
  // After 32 frames both blinks are back where they started.
  EXPECT_EQ(BlinkPhaseAt(457143), (BlinkPhase{true, true}));
  EXPECT_EQ(NextBlinkChange(0), 114286u);
  EXPECT_EQ(NextBlinkChange(114286), 228572u);
  // The times include zero, the last microsecond before a change, and one second, which lies
  // beyond two full cycles.
  for (uint64_t t : {0ull, 5000ull, 114285ull, 400000ull, 1000000ull}) {
    const uint64_t next = NextBlinkChange(t);
    EXPECT_GT(next, t);
    // Looking at both sides of the limit pins next to the exact microsecond of a change.
    EXPECT_EQ(BlinkPhaseAt(next - 1), BlinkPhaseAt(t)) << t;
    EXPECT_NE(BlinkPhaseAt(next), BlinkPhaseAt(t)) << t;
  }
}

}  // namespace
}  // namespace velko
