// The rows of the 80x25 screen that a window of full width but fewer rows
// (20 to 24: tmux's default pane is 80x23, most emulators open 80x24 and
// many refuse to grow) shows. The view follows the cursor, so the row being
// typed into is always in sight; while some cell with ink is out of sight,
// the window's last row carries a one-line hint that says how many rows are
// hidden and how to see them. Where everything with ink fits, there is no
// hint and the rows that are shown are all the screen's. Pure.
#pragma once

#include <cstdint>
#include <string>

#include "platform/terminal/frame_encoder.h"

namespace velko {

// The fewest rows a window of full width may have to show a view; a
// shorter one gets the size notice instead.
inline constexpr unsigned kMinimumViewRows = 20;

struct ViewPlacement {
  unsigned top = 0;             // the screen row on the window's first row
  unsigned rows = kScreenRows;  // the screen rows shown, from top on
  bool hint = false;            // the row below them carries the hint
  bool operator==(const ViewPlacement&) const = default;
};

// Where the view of this frame goes in a window of windowRows rows (at most
// 25): the cursor's row in sight when the cursor shows, as much of the ink
// as fits, and as close to the previous top as that allows, so the picture
// does not jump while it need not.
ViewPlacement PlaceView(const Frame& frame, unsigned windowRows, unsigned previousTop,
                        uint32_t clearedBackground);

// "2 rows hidden: make the window 80x25": the hint for a placement with one.
std::string HintText(const ViewPlacement& placement);

// The frame as the window shows it: the rows in view moved to its top, the
// hint (in hintLook's colours) on the row below them, the cursor moved with
// its row, or hidden when its row is out of view.
Frame ViewFrame(const Frame& frame, const ViewPlacement& placement, const CellLook& hintLook);

}  // namespace velko
