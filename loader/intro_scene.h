// The intro as data: the picture it builds (each row's final text and
// colours), the runs of flights that build each row, and the 23 steps of the
// script. Every text, position and colour here is the intro's own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace velko {

// Colours the intro draws in.
namespace intro_colour {
inline constexpr uint8_t kBlue = 1;
inline constexpr uint8_t kLightBlue = 9;
inline constexpr uint8_t kLightCyan = 11;
inline constexpr uint8_t kWhite = 15;
}  // namespace intro_colour

// A run of columns of one colour, first and last inclusive.
struct ColourSpan {
  uint8_t firstColumn;
  uint8_t lastColumn;
  uint8_t colour;
};

// One row of the finished picture: its text from its first column, and the
// colour of each of those columns.
struct PictureRow {
  uint8_t row;
  uint8_t firstColumn;
  std::string_view text;
  std::span<const ColourSpan> colours;

  constexpr uint8_t LastColumn() const {
    return static_cast<uint8_t>(firstColumn + text.size() - 1);
  }
  constexpr std::string_view TextAt(uint8_t column, uint8_t length) const {
    return text.substr(column - firstColumn, length);
  }
  constexpr uint8_t ColourAt(uint8_t column) const {
    for (const ColourSpan& span : colours) {
      if (column >= span.firstColumn && column <= span.lastColumn) return span.colour;
    }
    return intro_colour::kWhite;
  }
};

enum class FlightKind : uint8_t { kSlide, kRise };

// One use of SlideIn or RiseIn.
struct Flight {
  FlightKind kind;
  uint8_t row;     // slide: the row travelled along; rise: the target row
  uint8_t column;  // slide: the target column; rise: the column travelled up
  std::string_view text;
  uint8_t colour;
  uint8_t blankColumn;  // rise only: first column of the blank lines below
  uint8_t blankLength;  // rise only: spaces in each blank line
};

// Slide targets from fromColumn down to toColumn: the slides of a row run from
// the rightmost target to the leftmost, so a blanking pass only ever wipes
// cells left of everything already in place.
struct SlideTargets {
  uint8_t fromColumn;
  uint8_t toColumn;
};

// Rise columns firstColumn to lastColumn (left to right), all with the same
// blank line.
struct RiseColumns {
  uint8_t firstColumn;
  uint8_t lastColumn;
  uint8_t blankColumn;
  uint8_t blankLength;
};

// The flights of one step, all on one picture row. Each flight carries the
// byte of the row's text at its column, except a whole-line slide (the text
// of the row at once) and the one rise that carries two bytes.
struct FlightRun {
  FlightKind kind;
  const PictureRow* row;
  std::span<const SlideTargets> slides;
  std::span<const RiseColumns> rises;
  bool wholeLine = false;
  uint8_t twoByteColumn = 0;  // 0: none
};

// Calls visit(const Flight&) for each flight of the run, in order.
template <typename Visit>
constexpr void ForEachFlight(const FlightRun& run, Visit&& visit) {
  const PictureRow& row = *run.row;
  if (run.kind == FlightKind::kSlide) {
    for (const SlideTargets& targets : run.slides) {
      for (int column = targets.fromColumn; column >= targets.toColumn; --column) {
        const auto target = static_cast<uint8_t>(column);
        const std::string_view text =
            run.wholeLine ? row.text : row.TextAt(target, target == run.twoByteColumn ? 2 : 1);
        visit(Flight{FlightKind::kSlide, row.row, target, text, row.ColourAt(target), 0, 0});
      }
    }
    return;
  }
  for (const RiseColumns& columns : run.rises) {
    for (int column = columns.firstColumn; column <= columns.lastColumn; ++column) {
      const auto at = static_cast<uint8_t>(column);
      visit(Flight{FlightKind::kRise, row.row, at, row.TextAt(at, at == run.twoByteColumn ? 2 : 1),
                   row.ColourAt(at), columns.blankColumn, columns.blankLength});
    }
  }
}

// The lines written whole.
namespace intro_text {
// "║  PRεSïDε∩τ: KORRB  ║"
inline constexpr std::string_view kCreditsLine1 =
    "\xBA  PR\xEES\x8B"
    "D\xEE\xEF\xE7: KORRB  \xBA";
// "║  DïSτRφ: DUNKWELL  ║"
inline constexpr std::string_view kCreditsLine2 = "\xBA  D\x8BS\xE7R\xED: DUNKWELL  \xBA";
// Blank, "·∙°", blank, the credit, "°∙·", blank; 0xFF is a blank glyph.
inline constexpr std::string_view kBouncingLine =
    "\xFF\xFA\xF9\xF8\xFF"
    "Coded by Quo of VELKO "
    "\xF8\xF9\xFA\xFF";
inline constexpr std::string_view kClosingLine1 =
    " This Lame Loader Programmed In a Flash For Pure SPEED!";
inline constexpr std::string_view kClosingLine2 = " By Quo of VELKO";
}  // namespace intro_text

// Where the closing lines go.
inline constexpr uint8_t kClosingLine1Column = 12;
inline constexpr uint8_t kClosingLine1Row = 1;
inline constexpr uint8_t kClosingLine2Column = 28;
inline constexpr uint8_t kClosingLine2Row = 2;

namespace intro_picture {
using namespace intro_colour;

inline constexpr ColourSpan kRow2Colours[] = {
    {31, 31, kWhite}, {32, 32, kLightBlue}, {33, 33, kBlue},
    {34, 37, kWhite}, {38, 38, kLightCyan}, {39, 40, kWhite},
    {41, 41, kBlue},  {42, 42, kLightBlue}, {43, 43, kWhite}};
inline constexpr ColourSpan kRow4Colours[] = {
    {25, 41, kLightBlue}, {42, 47, kWhite}, {48, 51, kLightBlue}};
inline constexpr ColourSpan kAllWhite[] = {{1, 80, kWhite}};
inline constexpr ColourSpan kAllLightBlue[] = {{1, 80, kLightBlue}};
inline constexpr ColourSpan kRow8Colours[] = {
    {30, 33, kWhite}, {34, 41, kLightBlue}, {42, 46, kWhite}};
inline constexpr ColourSpan kRow10Colours[] = {{27, 33, kWhite}, {34, 49, kLightBlue}};
inline constexpr ColourSpan kRow12Colours[] = {{26, 37, kLightBlue}, {38, 47, kWhite}};
inline constexpr ColourSpan kRow16Colours[] = {{26, 36, kLightBlue}, {37, 47, kWhite}};

// ° is 0xF8, ∙ is 0xF9, · is 0xFA.
inline constexpr PictureRow kRow2{2, 31, "\xF8\xF9\xFA VELKO \xFA\xF9\xF8", kRow2Colours};
inline constexpr PictureRow kRow4{4, 25, "\xF8\xF9\xFA ROCKIN THE (61o) AC \xFA\xF9\xF8",
                                  kRow4Colours};
inline constexpr PictureRow kRow5{5, 21, "\xF8\xF9\xFA WORLD HQ\xFATHE MARBLON GORVEN \xFA\xF9\xF8",
                                  kAllWhite};
inline constexpr PictureRow kRow6{
    6, 21, "\xFA\xF9\xF8 EAST COAST HQ\xFATHE ZOBBY KLOMB \xF8\xF9\xFA", kAllLightBlue};
inline constexpr PictureRow kRow8{8, 30, "\xFA\xF9\xF8 VANDERLYS \xF8\xF9\xFA", kRow8Colours};
inline constexpr PictureRow kRow9{
    9, 21, "\xF8\xF9\xFA EMBROLS\xFALUMINATORS\xFAKINDLEWORTH \xFA\xF9\xF8", kAllWhite};
inline constexpr PictureRow kRow10{10, 27, "   \xFA\xF9\xF8 ORBENAX  \xF8\xF9\xFA    ",
                                   kRow10Colours};
// "╔" twenty "═" "╗"
inline constexpr PictureRow kRow12{
    12, 26,
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
    kRow12Colours};
inline constexpr PictureRow kRow13{13, 26, intro_text::kCreditsLine1, kAllWhite};
// "·" at 26, "φ" at 36, "·" at 47.
inline constexpr PictureRow kRow14{14, 26,
                                   "\xFA         "
                                   "\xED          "
                                   "\xFA",
                                   kAllLightBlue};
inline constexpr PictureRow kRow15{15, 26, intro_text::kCreditsLine2, kAllWhite};
// "╚" twenty "═" "╝"
inline constexpr PictureRow kRow16{
    16, 26,
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
    kRow16Colours};

// The blank lines of the rises, by column.
inline constexpr RiseColumns kRow4Rises[] = {{25, 26, 20, 41}, {27, 29, 20, 40}, {30, 44, 20, 35},
                                             {45, 45, 20, 41}, {46, 46, 20, 40}, {47, 48, 20, 39},
                                             {49, 49, 20, 41}, {50, 51, 20, 42}};
inline constexpr RiseColumns kRow5Rises[] = {
    {21, 21, 17, 52}, {22, 22, 17, 48}, {23, 23, 17, 47}, {24, 24, 20, 46}, {25, 25, 20, 43},
    {26, 26, 20, 41}, {27, 52, 20, 35}, {53, 53, 20, 41}, {54, 54, 20, 43}, {55, 55, 20, 44}};
inline constexpr RiseColumns kRow6Rises[] = {{21, 21, 17, 45}, {22, 22, 17, 43}, {23, 23, 17, 42},
                                             {24, 24, 20, 42}, {25, 51, 20, 35}, {52, 52, 20, 41},
                                             {53, 53, 20, 44}, {54, 54, 20, 45}, {55, 55, 20, 47},
                                             {56, 56, 20, 49}, {57, 57, 20, 48}};
inline constexpr RiseColumns kRow9Rises[] = {
    {21, 21, 17, 52}, {22, 22, 17, 48}, {23, 23, 17, 47}, {24, 24, 20, 46}, {25, 25, 20, 43},
    {26, 26, 20, 41}, {27, 52, 20, 35}, {53, 53, 20, 41}, {54, 54, 20, 43}, {55, 58, 20, 44}};
// The top and bottom edges of the credits box share their blank lines.
inline constexpr RiseColumns kBoxEdgeRises[] = {
    {26, 26, 20, 40}, {27, 41, 20, 35}, {42, 42, 20, 41}, {43, 43, 20, 40},
    {44, 44, 20, 39}, {45, 45, 20, 41}, {46, 47, 20, 39}};

inline constexpr SlideTargets kRow2Slides[] = {{43, 31}};
inline constexpr SlideTargets kRow8Slides[] = {{46, 30}};
// No flight goes to column 41: its blank is left by the passes of the
// flights to its right.
inline constexpr SlideTargets kRow10Slides[] = {{49, 42}, {40, 27}};
inline constexpr SlideTargets kCreditsSlide[] = {{26, 26}};
inline constexpr SlideTargets kRow14Slides[] = {{47, 47}, {36, 36}, {26, 26}};

inline constexpr FlightRun kStep3{FlightKind::kSlide, &kRow2, kRow2Slides, {}};
inline constexpr FlightRun kStep4{FlightKind::kRise, &kRow4, {}, kRow4Rises};
inline constexpr FlightRun kStep5{FlightKind::kRise, &kRow5, {}, kRow5Rises};
// The flight to column 34 carries "T " (the letter and a blank).
inline constexpr FlightRun kStep6{FlightKind::kRise, &kRow6, {}, kRow6Rises, false, 34};
inline constexpr FlightRun kStep8{FlightKind::kSlide, &kRow8, kRow8Slides, {}};
inline constexpr FlightRun kStep9{FlightKind::kRise, &kRow9, {}, kRow9Rises};
inline constexpr FlightRun kStep10{FlightKind::kSlide, &kRow10, kRow10Slides, {}};
inline constexpr FlightRun kStep11{FlightKind::kRise, &kRow12, {}, kBoxEdgeRises};
inline constexpr FlightRun kStep13{FlightKind::kSlide, &kRow13, kCreditsSlide, {}, true};
inline constexpr FlightRun kStep15{FlightKind::kSlide, &kRow14, kRow14Slides, {}};
inline constexpr FlightRun kStep17{FlightKind::kSlide, &kRow15, kCreditsSlide, {}, true};
inline constexpr FlightRun kStep19{FlightKind::kRise, &kRow16, {}, kBoxEdgeRises};
}  // namespace intro_picture

enum class StepKind : uint8_t {
  kClearScreen,
  kSetForeground,  // value: the colour
  kFlights,        // flights: the run
  kPause,          // value: seconds
  kSweepTone,
  kBounceLine,
  kClosing,  // clear the screen, leave the two closing lines
  kEnd,      // nothing more: the program ends normally
};

struct SceneStep {
  StepKind kind;
  uint8_t value = 0;
  const FlightRun* flights = nullptr;
};

inline constexpr uint8_t kSceneStepCount = 23;

// The script, step 1 first.
inline constexpr SceneStep kScene[kSceneStepCount] = {
    {StepKind::kClearScreen},  // before any colour is set
    {StepKind::kSetForeground, intro_colour::kWhite},
    {StepKind::kFlights, 0, &intro_picture::kStep3},
    {StepKind::kFlights, 0, &intro_picture::kStep4},
    {StepKind::kFlights, 0, &intro_picture::kStep5},
    {StepKind::kFlights, 0, &intro_picture::kStep6},
    {StepKind::kPause, 1},
    {StepKind::kFlights, 0, &intro_picture::kStep8},
    {StepKind::kFlights, 0, &intro_picture::kStep9},
    {StepKind::kFlights, 0, &intro_picture::kStep10},
    {StepKind::kFlights, 0, &intro_picture::kStep11},
    {StepKind::kPause, 1},
    {StepKind::kFlights, 0, &intro_picture::kStep13},
    {StepKind::kPause, 1},
    {StepKind::kFlights, 0, &intro_picture::kStep15},
    {StepKind::kPause, 1},
    {StepKind::kFlights, 0, &intro_picture::kStep17},
    {StepKind::kPause, 1},
    {StepKind::kFlights, 0, &intro_picture::kStep19},
    {StepKind::kSweepTone},
    {StepKind::kBounceLine},
    {StepKind::kClosing},
    {StepKind::kEnd},
};

}  // namespace velko
