/*
 * Fixes the intro's picture and script as compile-time tables. The data chains by pointer: a step
 * in kScene points at a flight run, the run at its picture row and its slide or rise columns, and
 * the row at its text and colour spans. ForEachFlight walks that chain and looks up byte and
 * colour by screen column. The column ranges therefore have to agree across the tables: moving or
 * lengthening a row's text means changing its colours and columns too, or flights arrive empty or
 * in the wrong colour.
 */
#include "loader/intro_scene.h"

namespace velko {
namespace {

using namespace pc_colour;

// Columns are screen columns, not offsets into the text: row 2 starts at 31, so 38 is offset 7,
// the K of VELKO and the row's one light cyan cell.
constexpr ColourSpan kRow2Colours[] = {{31, 31, kWhite}, {32, 32, kLightBlue}, {33, 33, kBlue},
                                       {34, 37, kWhite}, {38, 38, kLightCyan}, {39, 40, kWhite},
                                       {41, 41, kBlue},  {42, 42, kLightBlue}, {43, 43, kWhite}};
// The colour changes inside a word: column 41 is offset 16, the 6 of (61o), so "(6" is light blue
// and "1o) AC" white.
constexpr ColourSpan kRow4Colours[] = {
    {25, 41, kLightBlue}, {42, 47, kWhite}, {48, 51, kLightBlue}};
constexpr ColourSpan kAllWhite[] = {{1, 80, kWhite}};
// Rows in this colour need the span, since ColourAt gives white to a column that no span covers.
constexpr ColourSpan kAllLightBlue[] = {{1, 80, kLightBlue}};
constexpr ColourSpan kRow8Colours[] = {{30, 33, kWhite}, {34, 41, kLightBlue}, {42, 46, kWhite}};
constexpr ColourSpan kRow10Colours[] = {{27, 33, kWhite}, {34, 49, kLightBlue}};
constexpr ColourSpan kRow12Colours[] = {{26, 37, kLightBlue}, {38, 47, kWhite}};
constexpr ColourSpan kRow16Colours[] = {{26, 36, kLightBlue}, {37, 47, kWhite}};

// ° is 0xF8, ∙ is 0xF9, · is 0xFA.
constexpr PictureRow kRow2{2, 31, "\xF8\xF9\xFA VELKO \xFA\xF9\xF8", kRow2Colours};
constexpr PictureRow kRow4{4, 25, "\xF8\xF9\xFA ROCKIN THE (61o) AC \xFA\xF9\xF8", kRow4Colours};
constexpr PictureRow kRow5{5, 21, "\xF8\xF9\xFA WORLD HQ\xFATHE MARBLON GORVEN \xFA\xF9\xF8",
                           kAllWhite};
constexpr PictureRow kRow6{6, 21, "\xFA\xF9\xF8 EAST COAST HQ\xFATHE ZOBBY KLOMB \xF8\xF9\xFA",
                           kAllLightBlue};
constexpr PictureRow kRow8{8, 30, "\xFA\xF9\xF8 VANDERLYS \xF8\xF9\xFA", kRow8Colours};
constexpr PictureRow kRow9{9, 21, "\xF8\xF9\xFA EMBROLS\xFALUMINATORS\xFAKINDLEWORTH \xFA\xF9\xF8",
                           kAllWhite};
constexpr PictureRow kRow10{10, 27, "   \xFA\xF9\xF8 ORBENAX  \xF8\xF9\xFA    ", kRow10Colours};
// "╔" twenty "═" "╗"
constexpr PictureRow kRow12{
    12, 26,
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
    kRow12Colours};
constexpr PictureRow kRow13{13, 26, intro_text::kCreditsLine1, kAllWhite};
// "·" at 26, "φ" at 36, "·" at 47.
constexpr PictureRow kRow14{14, 26,
                            "\xFA         "
                            "\xED          "
                            "\xFA",
                            kAllLightBlue};
constexpr PictureRow kRow15{15, 26, intro_text::kCreditsLine2, kAllWhite};
// "╚" twenty "═" "╝"
constexpr PictureRow kRow16{
    16, 26,
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
    kRow16Colours};

// The blank lines of the rises, by column.
constexpr RiseColumns kRow4Rises[] = {{25, 26, 20, 41}, {27, 29, 20, 40}, {30, 44, 20, 35},
                                      {45, 45, 20, 41}, {46, 46, 20, 40}, {47, 48, 20, 39},
                                      {49, 49, 20, 41}, {50, 51, 20, 42}};
// {27, 52, 20, 35} blanks columns 20 to 54 (20 + 35 - 1), which still takes in 52, the last column
// of its range. The ranges join without gap or overlap from 21 to 55, the row's 35 bytes; a gap
// would leave a byte out, an overlap would fly one twice.
constexpr RiseColumns kRow5Rises[] = {
    {21, 21, 17, 52}, {22, 22, 17, 48}, {23, 23, 17, 47}, {24, 24, 20, 46}, {25, 25, 20, 43},
    {26, 26, 20, 41}, {27, 52, 20, 35}, {53, 53, 20, 41}, {54, 54, 20, 43}, {55, 55, 20, 44}};
// Column 35 keeps a flight of its own, carrying the same blank that the two-byte flight to 34
// already brought.
constexpr RiseColumns kRow6Rises[] = {{21, 21, 17, 45}, {22, 22, 17, 43}, {23, 23, 17, 42},
                                      {24, 24, 20, 42}, {25, 51, 20, 35}, {52, 52, 20, 41},
                                      {53, 53, 20, 44}, {54, 54, 20, 45}, {55, 55, 20, 47},
                                      {56, 56, 20, 49}, {57, 57, 20, 48}};
constexpr RiseColumns kRow9Rises[] = {
    {21, 21, 17, 52}, {22, 22, 17, 48}, {23, 23, 17, 47}, {24, 24, 20, 46}, {25, 25, 20, 43},
    {26, 26, 20, 41}, {27, 52, 20, 35}, {53, 53, 20, 41}, {54, 54, 20, 43}, {55, 58, 20, 44}};
// The top and bottom edges of the credits box share their blank lines.
constexpr RiseColumns kBoxEdgeRises[] = {{26, 26, 20, 40}, {27, 41, 20, 35}, {42, 42, 20, 41},
                                         {43, 43, 20, 40}, {44, 44, 20, 39}, {45, 45, 20, 41},
                                         {46, 47, 20, 39}};

constexpr SlideTargets kRow2Slides[] = {{43, 31}};
constexpr SlideTargets kRow8Slides[] = {{46, 30}};
// No flight goes to column 41: its blank is left by the passes of the
// flights to its right.
constexpr SlideTargets kRow10Slides[] = {{49, 42}, {40, 27}};
constexpr SlideTargets kCreditsSlide[] = {{26, 26}};
// Only the three visible bytes fly; the 19 blanks between them get no flight.
constexpr SlideTargets kRow14Slides[] = {{47, 47}, {36, 36}, {26, 26}};

// A run holds a pointer and spans, not copies, so its row and column tables must outlive it. The
// empty list is the one its kind does not read.
constexpr FlightRun kStep3{FlightKind::kSlide, &kRow2, kRow2Slides, {}};
constexpr FlightRun kStep4{FlightKind::kRise, &kRow4, {}, kRow4Rises};
constexpr FlightRun kStep5{FlightKind::kRise, &kRow5, {}, kRow5Rises};
// The flight to column 34 carries "T " (the letter and a blank).
constexpr FlightRun kStep6{FlightKind::kRise, &kRow6, {}, kRow6Rises, false, 34};
constexpr FlightRun kStep8{FlightKind::kSlide, &kRow8, kRow8Slides, {}};
constexpr FlightRun kStep9{FlightKind::kRise, &kRow9, {}, kRow9Rises};
constexpr FlightRun kStep10{FlightKind::kSlide, &kRow10, kRow10Slides, {}};
constexpr FlightRun kStep11{FlightKind::kRise, &kRow12, {}, kBoxEdgeRises};
// The final true sends all 22 bytes in one flight, in the colour of column 26, so the row must
// have a single colour. Without it the one target would bring only the box's left edge.
constexpr FlightRun kStep13{FlightKind::kSlide, &kRow13, kCreditsSlide, {}, true};
constexpr FlightRun kStep15{FlightKind::kSlide, &kRow14, kRow14Slides, {}};
constexpr FlightRun kStep17{FlightKind::kSlide, &kRow15, kCreditsSlide, {}, true};
constexpr FlightRun kStep19{FlightKind::kRise, &kRow16, {}, kBoxEdgeRises};

// Runs are named after their 1-based place here: kStep3 is the third entry, index 2. Adding a step
// shifts the later ones and needs kSceneStepCount raised; one entry too few would still compile,
// and the zero-filled last step would be a kClearScreen.
constexpr SceneStep kScene[kSceneStepCount] = {
    {StepKind::kClearScreen},  // before any colour is set
    {StepKind::kSetForeground, pc_colour::kWhite},
    {StepKind::kFlights, 0, &kStep3},
    {StepKind::kFlights, 0, &kStep4},
    {StepKind::kFlights, 0, &kStep5},
    {StepKind::kFlights, 0, &kStep6},
    {StepKind::kPause, 1},
    {StepKind::kFlights, 0, &kStep8},
    {StepKind::kFlights, 0, &kStep9},
    {StepKind::kFlights, 0, &kStep10},
    {StepKind::kFlights, 0, &kStep11},
    {StepKind::kPause, 1},
    {StepKind::kFlights, 0, &kStep13},
    {StepKind::kPause, 1},
    {StepKind::kFlights, 0, &kStep15},
    {StepKind::kPause, 1},
    {StepKind::kFlights, 0, &kStep17},
    {StepKind::kPause, 1},
    {StepKind::kFlights, 0, &kStep19},
    {StepKind::kSweepTone},
    {StepKind::kBounceLine},
    {StepKind::kClosing},
    {StepKind::kEnd},
};

}  // namespace

std::span<const SceneStep, kSceneStepCount> Scene() { return kScene; }

}  // namespace velko
