#include "loader/intro_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "recording_operations.h"
#include "tests/support/wave_measure.h"

namespace velko {
namespace {

using Kind = IntroEvent::Kind;

// The writes of an effect as (column, row, text), in order.
struct Write {
  uint8_t column, row;
  std::string text;
  bool operator==(const Write&) const = default;
};

std::vector<Write> Writes(const RecordingOperations& recorder) {
  std::vector<Write> writes;
  uint8_t column = 0, row = 0;
  for (const IntroEvent& e : recorder.log) {
    if (e.kind == Kind::kGotoXY) {
      column = e.column;
      row = e.row;
    } else if (e.kind == Kind::kWriteText) {
      writes.push_back(Write{column, row, e.text});
    }
  }
  return writes;
}

class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    intro.console.ClearScreen();
    intro.console.SetForeground(14);
  }
  // Covers rows first to last with '#' in grey, so that every cell an effect
  // writes shows.
  void FillWithMarks(uint8_t firstRow, uint8_t lastRow) {
    for (uint8_t row = firstRow; row <= lastRow; ++row) {
      for (uint8_t column = 0; column < 80; ++column) {
        intro.console.StoreCell(CellPosition{column, static_cast<uint8_t>(row - 1)}, 0x0723);
      }
    }
  }
  // A row (1-based) as bytes from column first to last (1-based, inclusive).
  std::string Cells(uint8_t row, uint8_t first, uint8_t last) {
    return intro.machine.RowBytes(static_cast<uint8_t>(row - 1))
        .substr(first - 1, last - first + 1);
  }
  uint8_t AttributeAt(uint8_t column, uint8_t row) {
    return intro.machine.Attribute(static_cast<uint8_t>(column - 1), static_cast<uint8_t>(row - 1));
  }
  RecordedIntro intro;
  RecordingOperations& ops = intro.recorder;
};

TEST_F(EffectsTest, SlideWritesTheGlyphAtEachColumnThenBlanksEveryCellBehindTheTarget) {
  SlideIn(ops, 7, 3, "ab");
  const std::vector<Write> expected = {
      {1, 7, "ab"}, {1, 7, " "}, {2, 7, " "},  // step 1: the pass wipes the glyph at once
      {2, 7, "ab"}, {1, 7, " "}, {2, 7, " "},  // step 2: visible for one blank write
      {3, 7, "ab"}, {1, 7, " "}, {2, 7, " "},  // step 3: the pass stops short of it
  };
  EXPECT_EQ(Writes(ops), expected);
  EXPECT_EQ(ops.unpairedWrites, 0u);
}

TEST_F(EffectsTest, ASingleGlyphSlidesToColumn43InTheCurrentColour) {
  FillWithMarks(2, 2);
  SlideIn(ops, 2, 43, "\xF8");
  EXPECT_EQ(ops.pairs, 1849u);
  EXPECT_EQ(ops.Events(Kind::kWriteText).front().text, "\xF8");
  EXPECT_EQ(Cells(2, 1, 44), std::string(42, ' ') + "\xF8#");
  for (uint8_t column = 1; column <= 43; ++column) EXPECT_EQ(AttributeAt(column, 2), 0x0E);
  EXPECT_TRUE(ops.Events(Kind::kSetForeground).empty());
}

TEST_F(EffectsTest, ALineSlidingToColumn26ComesOutOfThatColumn) {
  const std::string line = "ABCDEFGHIJKLMNOPQRSTUV";  // 22 bytes
  std::vector<std::string> afterPass;  // row 13, columns 1-50, after each step's pass
  int step = 0;
  ops.afterEach = [&](const IntroEvent& e) {
    if (e.kind == Kind::kWriteText && e.text == line) ++step;
    // The pass of a step ends with the blank at column 25.
    if (e.kind == Kind::kWriteText && e.text == " " && intro.console.WindowCursorColumn() == 26) {
      afterPass.push_back(Cells(13, 1, 50));
    }
  };
  SlideIn(ops, 13, 26, line);
  EXPECT_EQ(ops.pairs, 676u);
  ASSERT_EQ(afterPass.size(), 26u);
  for (int a = 1; a <= 25; ++a) {
    // Nothing remains after the passes of steps 1 to 4; after step a its
    // last a - 4 bytes stand from column 26.
    const int kept = a <= 4 ? 0 : a - 4;
    const std::string expected =
        std::string(25, ' ') + line.substr(22 - kept) + std::string(25 - kept, ' ');
    EXPECT_EQ(afterPass[a - 1], expected) << "step " << a;
  }
  EXPECT_EQ(Cells(13, 1, 48), std::string(25, ' ') + line + " ");
}

TEST_F(EffectsTest, RiseWritesTheGlyphUpTheColumnAndBlankLinesBelowIt) {
  RiseIn(ops, 21, 5, "x", 3, 4);
  const std::vector<Write> expected = {
      {5, 23, "x"}, {3, 23, "    "}, {3, 22, "    "},  // step r = 23: wiped at once
      {5, 22, "x"}, {3, 23, "    "}, {3, 22, "    "},  // r = 22: visible for one blank line
      {5, 21, "x"}, {3, 23, "    "}, {3, 22, "    "},  // r = 21: the pass stops below it
  };
  EXPECT_EQ(Writes(ops), expected);
}

TEST_F(EffectsTest, ARiseToRow4BlanksExactlyItsBlankLinesBelowTheTarget) {
  FillWithMarks(1, 25);
  RiseIn(ops, 4, 30, "\xF9", 20, 35);
  EXPECT_EQ(ops.pairs, 400u);  // 20 steps of one glyph and 19 blank lines
  EXPECT_EQ(ops.Events(Kind::kGotoXY).front().row, 23);
  EXPECT_EQ(Cells(4, 1, 80), std::string(29, '#') + "\xF9" + std::string(50, '#'));
  for (uint8_t row = 5; row <= 23; ++row) {
    EXPECT_EQ(Cells(row, 1, 80), std::string(19, '#') + std::string(35, ' ') + std::string(26, '#'))
        << "row " << int(row);
    EXPECT_EQ(AttributeAt(20, row), 0x0E);
  }
  for (uint8_t row : {1, 2, 3, 24, 25}) EXPECT_EQ(Cells(row, 1, 80), std::string(80, '#'));
}

TEST_F(EffectsTest, ATwoByteRiseWritesBothBytesAtEveryStepAndItsBlankLinesCoverBoth) {
  FillWithMarks(1, 25);
  bool trail = false;
  ops.afterEach = [&](const IntroEvent& e) {
    // Once a step's pass is over (the blank line at the target's row + 1),
    // no row below the glyph holds any of it.
    if (e.kind != Kind::kWriteText || e.text[0] != ' ' || intro.console.WindowCursorRow() != 7)
      return;
    for (uint8_t row = 7; row <= 23; ++row) trail |= Cells(row, 34, 35) != "  ";
  };
  RiseIn(ops, 6, 34, "T ", 20, 35);
  EXPECT_FALSE(trail);
  for (const Write& w : Writes(ops)) {
    if (w.column == 34) {
      EXPECT_EQ(w.text, "T ");
    }
  }
  EXPECT_EQ(Cells(6, 33, 36), "#T #");
  EXPECT_EQ(ops.pairs, 324u);
}

TEST_F(EffectsTest, TheSweepFallsFrom6000HzBy85HzTo220HzOneTickEach) {
  SweepTone(ops);
  const std::vector<IntroEvent> tones = ops.Events(Kind::kPlayTone);
  ASSERT_EQ(tones.size(), 69u);
  for (size_t i = 0; i < tones.size(); ++i) {
    EXPECT_EQ(tones[i].hertz, 6000 - 85 * i);
    EXPECT_EQ(tones[i].hundredthsOfTick, 100);
  }
  EXPECT_EQ(tones.back().hertz, 220);
  EXPECT_EQ(ops.log.size(), 69u);  // tones only: no write, no colour
}

TEST_F(EffectsTest, TheSweepSoundsThroughTheSpeakerFromItsFirstToItsLastTone) {
  SweepTone(ops);
  const auto& log = intro.machine.ToneLog();
  ASSERT_EQ(log.size(), 2u * 69u);
  constexpr uint32_t kRate = 48000;
  // The speaker plays 1193181 / divisor: 6026 Hz for 6000, 220.0 Hz for 220.
  const auto first = intro.machine.RenderSpeaker(kRate, log[0].atMicroseconds + 2000,
                                                 log[1].atMicroseconds - 2000);
  const auto last = intro.machine.RenderSpeaker(kRate, log[136].atMicroseconds + 2000,
                                                log[137].atMicroseconds - 2000);
  EXPECT_NEAR(test_support::MeasureFrequency(first, kRate), 1193181.0 / (1193181 / 6000), 30.0);
  EXPECT_NEAR(test_support::MeasureFrequency(last, kRate), 1193181.0 / (1193181 / 220), 2.0);
  // Silence after the last tone.
  const auto after = intro.machine.RenderSpeaker(kRate, log[137].atMicroseconds + 2000,
                                                 log[137].atMicroseconds + 20000);
  float loudest = 0;
  for (float sample : after) loudest = std::max(loudest, std::abs(sample));
  EXPECT_LT(loudest, 0.01f);
}

TEST_F(EffectsTest, TheLineBouncesFifteenCyclesWithoutATrailOrReachingColumn80) {
  const std::string line =
      "\xFF\xFA\xF9\xF8\xFF"
      "Coded by Quo of VELKO "
      "\xF8\xF9\xFA\xFF";
  ASSERT_EQ(line.size(), 31u);
  uint8_t x = 0;
  int trailSteps = 0;
  ops.afterEach = [&](const IntroEvent& e) {
    if (e.kind == Kind::kGotoXY) x = e.column;
    if (e.kind != Kind::kWriteText) return;
    // Row 23 shows the line at x and nothing else but blanks.
    std::string row = Cells(23, 1, 80);
    for (char& c : row) {
      if (c == '\xFF') c = ' ';
    }
    std::string expected(80, ' ');
    for (size_t i = 0; i < line.size(); ++i)
      expected[x - 1 + i] = line[i] == '\xFF' ? ' ' : line[i];
    trailSteps += row != expected;
  };
  uint16_t cycleCount = 0;
  BounceLine(ops, line, cycleCount);
  EXPECT_EQ(cycleCount, 15);
  EXPECT_EQ(trailSteps, 0);
  EXPECT_EQ(ops.pairs, 1470u);
  EXPECT_EQ(ops.rightmostColumn, 79u);
  // 15 cycles of 49 steps right in white and 49 steps left in light blue,
  // each step followed by a silent tone of 0.15 tick.
  std::vector<uint8_t> colours;
  uint8_t colour = 0;
  int step = 0, wrongColour = 0;
  for (const IntroEvent& e : ops.log) {
    if (e.kind == Kind::kSetForeground) colours.push_back(colour = e.colour);
    if (e.kind == Kind::kGotoXY) {
      const int inCycle = step++ % 98;
      const int expectedColumn = inCycle < 49 ? inCycle + 1 : 98 - inCycle;
      EXPECT_EQ(e.column, expectedColumn);
      EXPECT_EQ(e.row, 23);
      wrongColour += colour != (inCycle < 49 ? 15 : 9);
    }
    if (e.kind == Kind::kPlayTone) {
      EXPECT_EQ(e.hertz, 0);
      EXPECT_EQ(e.hundredthsOfTick, 15);
    }
  }
  EXPECT_EQ(wrongColour, 0);
  EXPECT_EQ(colours.size(), 30u);
  EXPECT_EQ(ops.Events(Kind::kPlayTone).size(), 1470u);
  EXPECT_EQ(Cells(23, 1, 31), line);
  EXPECT_EQ(Cells(23, 32, 79), std::string(48, '\xFF'));
  EXPECT_EQ(AttributeAt(1, 23), 0x09);
  EXPECT_EQ(intro.console.TextAttr() & 0x0F, 9);
}

}  // namespace
}  // namespace velko
