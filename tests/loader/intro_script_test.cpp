#include "loader/intro_script.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "loader/loader_program.h"
#include "platform/common/cp437.h"
#include "recording_operations.h"

namespace velko {
namespace {

using Kind = IntroEvent::Kind;

// CP437 bytes of UTF-8 text; every glyph must have a CP437 form.
std::string Cp437(std::string_view utf8) {
  // A character without a CP437 form fails the test but does not stop it. It is left out, so the
  // result is shorter and the length check against the colour letters can fail as well.
  std::string bytes;
  while (!utf8.empty()) {
    size_t used = 0;
    const auto codePoint = DecodeUtf8(utf8, used);
    const auto byte = codePoint ? UnicodeToCp437(*codePoint) : std::nullopt;
    EXPECT_TRUE(byte.has_value()) << "no CP437 form in " << utf8;
    if (byte) bytes.push_back(static_cast<char>(*byte));
    // DecodeUtf8 sets used to 0 for a sequence cut off by the end of the text. Dropping the whole
    // rest then ends the loop, where removing 0 bytes would repeat it forever.
    utf8.remove_prefix(used == 0 ? utf8.size() : used);
  }
  return bytes;
}

// The screen as (character, attribute) cells, 1-based.
struct Screen {
  // A cell has the character in its low byte and the attribute in its high byte: 0x1F41 is 'A' in
  // attribute 0x1F. The array counts from 0, row first; the accessors take 1-based numbers, column
  // first.
  std::array<std::array<uint16_t, 80>, 25> cells{};
  uint8_t Character(int column, int row) const { return cells[row - 1][column - 1] & 0xFF; }
  uint8_t Attribute(int column, int row) const { return cells[row - 1][column - 1] >> 8; }
  std::string Row(int row) const {
    std::string text;
    for (int column = 1; column <= 80; ++column) text.push_back(char(Character(column, row)));
    return text;
  }
};

// Cell() counts from 0, so what Screen calls column 34, row 6 is read as Cell(33, 5). The result
// is a copy that later steps cannot alter.
Screen Snapshot(const HeadlessMachine& machine) {
  Screen screen;
  for (uint8_t row = 0; row < 25; ++row) {
    for (uint8_t column = 0; column < 80; ++column)
      screen.cells[row][column] = machine.Cell(column, row);
  }
  return screen;
}

// The finished picture, row by row: text from its first column and one
// colour letter per column (W 15, L 9, B 1, C 11).
struct PictureLine {
  int row, firstColumn;
  std::string text;
  std::string colours;
};

std::string Repeat(int count, char c) { return std::string(count, c); }

// Blanks within a line need a colour letter too, because attributes are compared even where
// nothing shows. The box edge, for example, has 1 + 20 + 1 = 22 characters in columns 26 to 47,
// matched by 12 L and 10 W.
std::vector<PictureLine> ExpectedPicture() {
  const std::string topEdge = Cp437("╔") + Repeat(20, '\xCD') + Cp437("╗");
  const std::string bottomEdge = Cp437("╚") + Repeat(20, '\xCD') + Cp437("╝");
  return {
      {2, 31, Cp437("°∙· VELKO ·∙°"), "WLBWWWWCWWBLW"},
      {4, 25, Cp437("°∙· ROCKIN THE (61o) AC ·∙°"),
       Repeat(17, 'L') + Repeat(6, 'W') + Repeat(4, 'L')},
      {5, 21, Cp437("°∙· WORLD HQ·THE MARBLON GORVEN ·∙°"), Repeat(35, 'W')},
      {6, 21, Cp437("·∙° EAST COAST HQ·THE ZOBBY KLOMB °∙·"), Repeat(37, 'L')},
      {8, 30, Cp437("·∙° VANDERLYS °∙·"), Repeat(4, 'W') + Repeat(8, 'L') + Repeat(5, 'W')},
      {9, 21, Cp437("°∙· EMBROLS·LUMINATORS·KINDLEWORTH ·∙°"), Repeat(38, 'W')},
      {10, 27, Cp437("   ·∙° ORBENAX  °∙·    "), Repeat(7, 'W') + Repeat(16, 'L')},
      {12, 26, topEdge, Repeat(12, 'L') + Repeat(10, 'W')},
      {13, 26, Cp437("║  PRεSïDε∩τ: KORRB  ║"), Repeat(22, 'W')},
      {14, 26, Cp437("·") + Repeat(9, ' ') + Cp437("φ") + Repeat(10, ' ') + Cp437("·"),
       Repeat(22, 'L')},
      {15, 26, Cp437("║  DïSτRφ: DUNKWELL  ║"), Repeat(22, 'W')},
      {16, 26, bottomEdge, Repeat(11, 'L') + Repeat(11, 'W')},
  };
}

uint8_t ColourOf(char letter) {
  switch (letter) {
    case 'W':
      return 15;
    case 'L':
      return 9;
    case 'B':
      return 1;
    case 'C':
      return 11;
  }
  // ADD_FAILURE does not leave the function, so a value must still follow.
  ADD_FAILURE() << "colour letter " << letter;
  return 0;
}

// What one whole run of the intro showed and did, step by step.
struct IntroRun {
  HeadlessOutcome outcome;
  std::map<int, Screen> screenAfterStep;
  // Shares of the single step, not running totals. A step that writes nothing still gets an entry
  // of 0, so at() finds it.
  std::map<int, uint64_t> pairsInStep, bytesInStep;
  uint64_t pairs = 0, bytes = 0, unpairedWrites = 0;
  unsigned rightmostColumn = 0, lowestRow = 0;
  std::vector<IntroEvent> tones, colourChanges, pauses;
  int redundantColourChanges = 0;
  int setForegroundsBeforeFirstClear = 0;
  int twoByteWritesAt34 = 0;
  // Per rise step: the flights' columns in order, and for each flight
  // (step, column) the blank lines it wrote as (first column, length).
  std::map<int, std::vector<int>> riseColumns;
  std::map<std::pair<int, int>, std::set<std::pair<int, int>>> blankLines;
  uint64_t endMicroseconds = 0;
  std::vector<HeadlessMachine::ToneChange> toneLog;
  uint16_t cycleCount = 0;
};

// Notes in an IntroRun what each of the intro's operations did, knowing
// the step under way.
class IntroObserver {
 public:
  IntroObserver(IntroRun& run, Console& console) : run_(run), console_(console) {}

  void StartStep(int step) { step_ = step; }

  void Take(const IntroEvent& e) {
    switch (e.kind) {
      case Kind::kClearScreen:
        cleared_ = true;
        break;
      case Kind::kSetForeground:
        TakeColour(e);
        break;
      case Kind::kWriteText:
        TakeText(e);
        break;
      case Kind::kPlayTone:
        run_.tones.push_back(e);
        break;
      case Kind::kPause:
        run_.pauses.push_back(e);
        break;
      case Kind::kGotoXY:
        gotoColumn_ = e.column;
        gotoRow_ = e.row;
        break;
    }
  }

 private:
  void TakeColour(const IntroEvent& e) {
    run_.colourChanges.push_back(e);
    run_.setForegroundsBeforeFirstClear += !cleared_;
    // The bounce sets its own colours each cycle; the flights only when
    // the colour changes.
    if (step_ != 21) run_.redundantColourChanges += e.colour == colourInForce_;
    colourInForce_ = e.colour;
  }

  void TakeText(const IntroEvent& e) {
    if (e.text == "T " && console_.WindowCursorColumn() == 36) ++run_.twoByteWritesAt34;
    static const std::set<int> kRiseSteps = {4, 5, 6, 9, 11, 19};
    if (kRiseSteps.count(step_) == 0) return;
    if (e.text.size() <= 2) {
      // A glyph on its way up; row 23 is where each flight starts.
      if (gotoRow_ == 23) run_.riseColumns[step_].push_back(gotoColumn_);
      flightColumn_ = gotoColumn_;
    } else if (e.text == std::string(e.text.size(), ' ')) {
      run_.blankLines[{step_, flightColumn_}].insert({gotoColumn_, int(e.text.size())});
    }
  }

  IntroRun& run_;
  Console& console_;
  bool cleared_ = false;
  int colourInForce_ = -1;
  int step_ = 0;
  int gotoColumn_ = 0, gotoRow_ = 0, flightColumn_ = 0;
};

std::unique_ptr<IntroRun> PlayRecorded() {
  auto run = std::make_unique<IntroRun>();
  RecordedIntro intro;
  RecordingOperations& recorder = intro.recorder;
  recorder.keepLog = false;
  IntroObserver observer(*run, intro.console);
  recorder.afterEach = [&](const IntroEvent& e) { observer.Take(e); };
  IntroScript script(recorder);
  run->outcome = intro.Run([&] {
    for (uint8_t step = 1; step <= kSceneStepCount; ++step) {
      observer.StartStep(step);
      const uint64_t pairs = recorder.pairs, bytes = recorder.bytes;
      script.RunStep(step);
      run->pairsInStep[step] = recorder.pairs - pairs;
      run->bytesInStep[step] = recorder.bytes - bytes;
      run->screenAfterStep[step] = Snapshot(intro.machine);
    }
  });
  run->pairs = recorder.pairs;
  run->bytes = recorder.bytes;
  run->unpairedWrites = recorder.unpairedWrites;
  run->rightmostColumn = recorder.rightmostColumn;
  run->lowestRow = recorder.lowestRow;
  run->endMicroseconds = intro.machine.Now();
  run->toneLog = intro.machine.ToneLog();
  run->cycleCount = script.CycleCount();
  return run;
}

class WholeIntroTest : public ::testing::Test {
 protected:
  // The test framework calls this once before the first test of the suite, so the intro is played
  // a single time. release() hands the run to the static pointer, and TearDownTestSuite deletes
  // it.
  static void SetUpTestSuite() { run_ = PlayRecorded().release(); }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }
  const IntroRun& run() const { return *run_; }
  static IntroRun* run_;
};
IntroRun* WholeIntroTest::run_ = nullptr;

TEST_F(WholeIntroTest, RunsAllStepsAndReturns) {
  EXPECT_EQ(run().outcome.end, HeadlessOutcome::End::kTerminated);
  EXPECT_EQ(run().outcome.exitCode, 0);
  EXPECT_EQ(run().cycleCount, 15);
}

TEST_F(WholeIntroTest, ThePictureAfterStep19MatchesThePictureCellForCell) {
  const Screen& screen = run().screenAfterStep.at(19);
  std::array<std::array<bool, 80>, 25> inPicture{};
  for (const PictureLine& line : ExpectedPicture()) {
    // The loop reads colours at each index of text, so unequal lengths must end the test here.
    ASSERT_EQ(line.text.size(), line.colours.size()) << "row " << line.row;
    for (size_t i = 0; i < line.text.size(); ++i) {
      const int column = line.firstColumn + int(i);
      inPicture[line.row - 1][column - 1] = true;
      // Bytes from 0x80 up can be negative as char; the cast makes them comparable with the
      // unsigned cell.
      EXPECT_EQ(screen.Character(column, line.row), uint8_t(line.text[i]))
          << "row " << line.row << " column " << column;
      EXPECT_EQ(screen.Attribute(column, line.row), ColourOf(line.colours[i]))
          << "row " << line.row << " column " << column;
    }
  }
  // Every other cell is a blank on black.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (inPicture[row - 1][column - 1]) continue;
      EXPECT_EQ(screen.Character(column, row), ' ') << "row " << row << " column " << column;
      // Only the background half is checked, since a blank does not show its foreground colour.
      EXPECT_EQ(screen.Attribute(column, row) & 0xF0, 0) << "row " << row << " column " << column;
    }
  }
}

TEST_F(WholeIntroTest, AfterTheBounceTheLineStandsAtColumn1AndThePictureIsUntouched) {
  const Screen& after19 = run().screenAfterStep.at(19);
  const Screen& after21 = run().screenAfterStep.at(21);
  // 0xFF blank, "·∙°", 0xFF blank, the credit, "°∙·", 0xFF blank.
  EXPECT_EQ(after21.Row(23).substr(0, 31),
            "\xFF\xFA\xF9\xF8\xFF"
            "Coded by Quo of VELKO "
            "\xF8\xF9\xFA\xFF");
  for (int column = 1; column <= 31; ++column) EXPECT_EQ(after21.Attribute(column, 23), 9);
  // Columns 32 to 79 hold 0xFF rather than spaces: the line ends in such a blank, which covers the
  // character it leaves behind on the way left. Starting from column 49 its 31 characters end at
  // 49 + 31 - 1 = 79, so column 80 keeps its space.
  EXPECT_EQ(after21.Row(23).substr(31, 48), Repeat(48, '\xFF'));
  EXPECT_EQ(after21.Character(80, 23), ' ');
  for (int row = 2; row <= 16; ++row) EXPECT_EQ(after21.cells[row - 1], after19.cells[row - 1]);
  // The sweep changed nothing on the screen.
  EXPECT_EQ(run().screenAfterStep.at(20).cells, after19.cells);
}

TEST_F(WholeIntroTest, AtTheEndOnlyTheTwoClosingLinesRemain) {
  const Screen& screen = run().screenAfterStep.at(23);
  const std::string line1 = " This Lame Loader Programmed In a Flash For Pure SPEED!";
  const std::string line2 = " By Quo of VELKO";
  for (int row = 1; row <= 25; ++row) {
    std::string expected(80, ' ');
    std::string colours(80, 9);  // the clear screen's colour: 9 from the bounce
    if (row == 1) expected.replace(11, line1.size(), line1);
    if (row == 2) {
      expected.replace(27, line2.size(), line2);
      colours.replace(27, line2.size(), line2.size(), 15);
    }
    EXPECT_EQ(screen.Row(row), expected) << "row " << row;
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(screen.Attribute(column, row), uint8_t(colours[column - 1]))
          << "row " << row << " column " << column;
    }
  }
  // Step 23 must leave the screen exactly as step 22 drew it.
  EXPECT_EQ(screen.cells, run().screenAfterStep.at(22).cells);
}

TEST_F(WholeIntroTest, WritePairsAndBytesAreThoseOfTheScript) {
  // A step that is not listed must write nothing. The totals follow from the parts: 129560 + 1470
  // + 2 = 131032 pairs, 1470 bounce writes of 31 bytes make 45570, and the closing lines add 55 +
  // 16 = 71.
  const std::map<int, uint64_t> pairsByStep = {
      {3, 17979}, {4, 10800}, {5, 12635}, {6, 11988}, {8, 24956}, {9, 8550},  {10, 32543},
      {11, 3168}, {13, 676},  {15, 4181}, {17, 676},  {19, 1408}, {21, 1470}, {22, 2}};
  uint64_t flightPairs = 0, flightBytes = 0;
  for (int step = 1; step <= 23; ++step) {
    const auto found = pairsByStep.find(step);
    EXPECT_EQ(run().pairsInStep.at(step), found == pairsByStep.end() ? 0 : found->second)
        << "step " << step;
    if (step >= 3 && step <= 19) {
      flightPairs += run().pairsInStep.at(step);
      flightBytes += run().bytesInStep.at(step);
    }
  }
  EXPECT_EQ(flightPairs, 129560u);
  EXPECT_EQ(flightBytes, 1799580u);
  EXPECT_EQ(run().bytesInStep.at(21), 45570u);
  EXPECT_EQ(run().bytesInStep.at(22), 71u);
  EXPECT_EQ(run().pairs, 131032u);
  EXPECT_EQ(run().bytes, 1845221u);
  EXPECT_EQ(run().unpairedWrites, 0u);  // every write has its own cursor placement
}

TEST_F(WholeIntroTest, NoWriteReachesColumn80OrRow24) {
  // The recorder updates both maxima at each write, so they also cover positions passed within a
  // step, which the screen copies taken between steps would miss.
  EXPECT_EQ(run().rightmostColumn, 79u);
  EXPECT_EQ(run().lowestRow, 23u);
  for (const auto& [step, screen] : run().screenAfterStep) {
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(screen.Character(80, row), ' ') << step;
    EXPECT_EQ(screen.Row(24), Repeat(80, ' ')) << step;
    EXPECT_EQ(screen.Row(25), Repeat(80, ' ')) << step;
  }
}

TEST_F(WholeIntroTest, TheTonesAreTheSweepThenTheBouncesSilentSteps) {
  const std::vector<IntroEvent>& tones = run().tones;
  ASSERT_EQ(tones.size(), 69u + 1470u);
  for (size_t i = 0; i < 69; ++i) {
    // Each tone is 85 Hz below the one before: 6000 for i = 0, and 6000 - 85 * 68 = 220 for the
    // last.
    EXPECT_EQ(tones[i].hertz, 6000 - 85 * i);
    EXPECT_EQ(tones[i].hundredthsOfTick, 100);
  }
  EXPECT_EQ(tones[68].hertz, 220);
  for (size_t i = 69; i < tones.size(); ++i) {
    EXPECT_EQ(tones[i].hertz, 0);
    EXPECT_EQ(tones[i].hundredthsOfTick, 15);
  }
  // The speaker: 69 tones at the timer divisor of their frequency, one tick
  // each, and silence between and after them.
  const auto& log = run().toneLog;
  // One entry for sound on and one for sound off per sweep tone. The size also proves that the
  // 1470 tones of 0 Hz left no trace in the log.
  ASSERT_EQ(log.size(), 2u * 69u);
  for (size_t i = 0; i < 69; ++i) {
    EXPECT_TRUE(log[2 * i].sounding);
    // The timer takes a whole divisor, so the fraction is cut off: 1193181 / 6000 gives 198, and
    // 1193181 / 220 gives 5423.
    EXPECT_EQ(log[2 * i].divisor, 1193181 / (6000 - 85 * i));
    EXPECT_FALSE(log[2 * i + 1].sounding);
    const uint64_t length = log[2 * i + 1].atMicroseconds - log[2 * i].atMicroseconds;
    // A tick is 1000000 / 18.2 = 54945.05 microseconds, which a clock of whole microseconds shows
    // as one of these two lengths.
    EXPECT_GE(length, 54945u);
    EXPECT_LE(length, 54946u);
  }
}

TEST_F(WholeIntroTest, ColoursAreSetOnlyWhenTheyChange) {
  EXPECT_EQ(run().setForegroundsBeforeFirstClear, 0);
  EXPECT_EQ(run().redundantColourChanges, 0);
  ASSERT_FALSE(run().colourChanges.empty());
  EXPECT_EQ(run().colourChanges.front().colour, 15);
  EXPECT_EQ(run().colourChanges.back().colour, 15);  // closing line 2
}

TEST_F(WholeIntroTest, Row6CarriesTheTAndItsBlankInOneFlight) {
  // The flight climbs from row 23 to row 6 with one write of "T " per row, which makes 23 - 6 + 1
  // = 18.
  EXPECT_EQ(run().twoByteWritesAt34, 24 - 6);
  EXPECT_EQ(run().screenAfterStep.at(6).Character(34, 6), 'T');
  EXPECT_EQ(run().screenAfterStep.at(6).Character(35, 6), ' ');
}

TEST_F(WholeIntroTest, TheWholeIntroLastsItsDesignedTime) {
  // Pauses of one second each after steps 6, 11, 13, 15 and 17.
  EXPECT_EQ(run().pauses.size(), 5u);
  for (const IntroEvent& pause : run().pauses) EXPECT_EQ(pause.seconds, 1u);
  // In seconds: 6.55 for the writes, 5 for the pauses and 15.91 for the tones, together 27.46.
  const double designed = 131032 * 50.0                             // write pairs at 50 us
                          + 5 * 1e6                                 // pauses
                          + (69 * 1.0 + 1470 * 0.15) * 1e6 / 18.2;  // tones
  // One microsecond for the whole run leaves no room for rounding each tone. A bounce step of 0.15
  // tick is 8241.76 microseconds; rounded up to 8242 each time, 1470 of them would drift by about
  // 350.
  EXPECT_NEAR(double(run().endMicroseconds), designed, 1.0);
  EXPECT_NEAR(designed / 1e6, 27.46, 0.01);
}

// A rise flies a glyph up every column of its row, left to right; each
// flight's blank line wipes the cells it has left (its column on every row
// below the target), so when the row stands nothing is left below it. The
// lengths of the blank lines are the time the glyphs stay in view: the bytes
// each rise writes.
TEST_F(WholeIntroTest, EachRiseLeavesNothingBelowItsRowAndTakesItsTime) {
  const std::map<int, int> targetRowOfStep = {{4, 4}, {5, 5}, {6, 6}, {9, 9}, {11, 12}, {19, 16}};
  // 20 rows flown (23 to 4), each a glyph and 19 blank lines: a
  // flight to row 4 with blank lines of 41 writes 20 + 380 * 41 bytes.
  const std::map<int, uint64_t> bytesOfStep = {{4, 384720}, {5, 450395},  {6, 426330},
                                               {9, 304440}, {11, 106392}, {19, 45200}};
  std::map<int, const PictureLine*> lineOfRow;
  const std::vector<PictureLine> picture = ExpectedPicture();
  for (const PictureLine& line : picture) lineOfRow[line.row] = &line;
  for (const auto& [step, targetRow] : targetRowOfStep) {
    SCOPED_TRACE("step " + std::to_string(step));
    const PictureLine& line = *lineOfRow.at(targetRow);
    std::vector<int> columns;
    for (int column = line.firstColumn; column < line.firstColumn + int(line.text.size());
         ++column) {
      columns.push_back(column);
      const auto found = run().blankLines.find({step, column});
      ASSERT_NE(found, run().blankLines.end()) << "column " << column;
      for (const auto& [blankColumn, blankLength] : found->second) {
        EXPECT_LE(blankColumn, column);
        EXPECT_GT(blankColumn + blankLength, column);
      }
    }
    EXPECT_EQ(run().riseColumns.at(step), columns) << "left to right";
    const Screen& screen = run().screenAfterStep.at(step);
    for (int row = targetRow + 1; row <= 25; ++row) EXPECT_EQ(screen.Row(row), Repeat(80, ' '));
    EXPECT_EQ(run().bytesInStep.at(step), bytesOfStep.at(step));
  }
}

TEST(IntroScene, Has238FlightsEachWipedFromEveryRowItPasses) {
  int flights = 0;
  // Column 41 is the first blank after the name in row 10, whose text starts at column 27. The
  // picture has a blank there, but no flight may bring it.
  bool flightToRow10Column41 = false;
  for (const SceneStep& step : Scene()) {
    if (step.kind != StepKind::kFlights) continue;
    ForEachFlight(*step.flights, [&](const Flight& f) {
      ++flights;
      flightToRow10Column41 |= f.row == 10 && f.column == 41;
      if (f.kind == FlightKind::kRise) {
        // The blank line must begin no later than the glyph, end no earlier and stay out of column
        // 80. For "T " at column 34 in row 6 it spans columns 20 to 54, which covers 34 and 35.
        EXPECT_LE(f.blankColumn, f.column);
        EXPECT_GE(f.blankColumn + f.blankLength - 1, f.column + int(f.text.size()) - 1);
        EXPECT_LE(f.blankColumn + f.blankLength - 1, 79);
      }
    });
  }
  EXPECT_EQ(flights, 238);
  EXPECT_FALSE(flightToRow10Column41);
}

TEST(LoaderProgram, PlaysToTheEndAndEndsNormallyWithTheClosingLines) {
  HeadlessMachine machine;
  const HeadlessOutcome outcome = RunHeadless(machine, [&] { RunLoader(machine); });
  EXPECT_EQ(outcome.end, HeadlessOutcome::End::kTerminated);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(machine.RowBytes(0).substr(11, 55),
            " This Lame Loader Programmed In a Flash For Pure SPEED!");
  EXPECT_EQ(machine.RowBytes(1).substr(27, 16), " By Quo of VELKO");
  // The cursor stays just past the last write, so the shell's prompt comes
  // below the closing lines.
  EXPECT_EQ(machine.GetCursorPosition().row, 1);
  EXPECT_EQ(machine.GetCursorPosition().column, 43);
  EXPECT_FALSE(machine.SpeakerSounding());
}

TEST(LoaderProgram, ABreakEndsTheIntroAtOnceWithCode255AndTheSpeakerOff) {
  // A request ends the operation in progress at its moment, as a Ctrl-Break
  // does on a PC (the delay in it is cut short): during a write pair, a
  // pause, a tone of the sweep, a step of the bounce.
  for (const uint64_t at : {2000000u, 8200000u, 13000000u, 23300000u}) {
    HeadlessMachine machine;
    machine.RequestBreakAt(at);
    const HeadlessOutcome outcome = RunHeadless(machine, [&] { RunLoader(machine); });
    EXPECT_EQ(outcome.exitCode, 255) << at;
    EXPECT_EQ(machine.Now(), at);
    EXPECT_FALSE(machine.SpeakerSounding()) << at;
  }
}

}  // namespace
}  // namespace velko
