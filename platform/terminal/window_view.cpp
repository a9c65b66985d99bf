/*
 * Chooses which rows of the screen a shorter window shows, then builds the frame for it. PlaceView
 * gives a placement, and ViewFrame applies it to the same frame, with HintText for the last row.
 * The caller keeps the top between calls and passes it back as previousTop.
 */
#include "platform/terminal/window_view.h"

#include "platform/terminal/window_fit.h"

namespace velko {
namespace {

constexpr uint16_t kHiddenCursorShape = 0x2000;

bool RowHasInk(const Frame& frame, unsigned row, uint32_t clearedBackground) {
  for (unsigned column = 0; column < kScreenColumns; ++column) {
    if (!IsBlankCell(frame.At(column, row), clearedBackground)) return true;
  }
  return false;
}

unsigned Distance(unsigned a, unsigned b) { return a > b ? a - b : b - a; }

}  // namespace

ViewPlacement PlaceView(const Frame& frame, unsigned windowRows, unsigned previousTop,
                        uint32_t clearedBackground) {
  // Besides skipping the search, this keeps the unsigned kScreenRows - rows below from wrapping.
  if (windowRows >= kScreenRows) return ViewPlacement{};
  bool ink[kScreenRows];
  for (unsigned row = 0; row < kScreenRows; ++row)
    ink[row] = RowHasInk(frame, row, clearedBackground);
  const bool cursorShows = CursorStyleFor(frame.cursorShape, frame.cursorColumn, frame.cursorRow) !=
                           CursorStyle::kHidden;
  // The best top for a view of this many rows: the cursor's row in it, the
  // fewest rows with ink out of it, the nearest to the previous top.
  auto best = [&](unsigned rows, unsigned& hiddenInk) {
    unsigned first = 0;
    unsigned last = kScreenRows - rows;
    // Narrows the tops to those with the cursor in view: with 22 rows and the cursor on row 24,
    // first and last are both 3; with it on row 1, last is 1.
    if (cursorShows) {
      const unsigned cursorRow = frame.cursorRow;
      if (cursorRow + 1 > rows) first = cursorRow + 1 - rows;
      if (cursorRow < last) last = cursorRow;
    }
    unsigned chosen = first;
    // More than any possible count, so the first top tried is taken.
    hiddenInk = kScreenRows + 1;
    for (unsigned top = first; top <= last; ++top) {
      unsigned hidden = 0;
      for (unsigned row = 0; row < kScreenRows; ++row) {
        if (ink[row] && (row < top || row >= top + rows)) ++hidden;
      }
      if (hidden < hiddenInk ||
          (hidden == hiddenInk && Distance(top, previousTop) < Distance(chosen, previousTop))) {
        chosen = top;
        hiddenInk = hidden;
      }
    }
    return chosen;
  };
  unsigned hiddenInk = 0;
  // The whole window is tried first. Only if ink stays hidden is a row given up to the hint, and
  // the search runs again, since one row fewer can move the best top.
  const unsigned whole = best(windowRows, hiddenInk);
  if (hiddenInk == 0) return ViewPlacement{whole, windowRows, false};
  const unsigned rows = windowRows - 1;
  return ViewPlacement{best(rows, hiddenInk), rows, true};
}

std::string HintText(const ViewPlacement& placement) {
  // Counts blank rows too: a 24-row window with a hint shows 23 rows, so 2 are hidden.
  const unsigned hidden = kScreenRows - placement.rows;
  return std::to_string(hidden) + (hidden == 1 ? " row" : " rows") +
         " hidden: make the window 80x25";
}

Frame ViewFrame(const Frame& frame, const ViewPlacement& placement, const CellLook& hintLook) {
  Frame view = frame;
  for (unsigned row = 0; row < placement.rows; ++row) {
    for (unsigned column = 0; column < kScreenColumns; ++column) {
      view.At(column, row) = frame.At(column, placement.top + row);
    }
  }
  if (placement.hint) {
    const std::string text = HintText(placement);
    for (unsigned column = 0; column < kScreenColumns; ++column) {
      CellLook& cell = view.At(column, placement.rows);
      cell = hintLook;
      // Spaces fill the rest of the row, or the copied frame's old characters would show after the
      // hint.
      cell.character = column < text.size() ? static_cast<uint8_t>(text[column]) : ' ';
    }
  }
  if (frame.cursorRow >= placement.top && frame.cursorRow < placement.top + placement.rows) {
    view.cursorRow = static_cast<uint8_t>(frame.cursorRow - placement.top);
  } else {
    view.cursorShape = kHiddenCursorShape;
  }
  return view;
}

}  // namespace velko
