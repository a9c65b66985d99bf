// The intro as data: the picture it builds (each row's final text and
// colours), the runs of flights that build each row, and the 23 steps of the
// script. Every text, position and colour here is the intro's own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "console/pc_hardware.h"

namespace velko {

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
  // length bytes of the text from column (cut at the text's end).
  constexpr std::string_view TextAt(uint8_t column, uint8_t length) const {
    if (column < firstColumn || column > LastColumn()) return {};
    const size_t offset = column - firstColumn;
    const size_t available = text.size() - offset;
    return std::string_view(text.data() + offset, length < available ? length : available);
  }
  constexpr uint8_t ColourAt(uint8_t column) const {
    for (const ColourSpan& span : colours) {
      if (column >= span.firstColumn && column <= span.lastColumn) return span.colour;
    }
    return pc_colour::kWhite;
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
std::span<const SceneStep, kSceneStepCount> Scene();

}  // namespace velko
