// EditYesNo: a yes/no answer shown as "Yes/No" with the chosen word
// highlighted, flipped with the Left and Right arrows.
#pragma once

#include <cstdint>

#include "appgen/toolkit/field_codes.h"
#include "console/console.h"

namespace velko {

// Draws "Yes" "/" "No" from the 1-based column on the row, the chosen word in
// white on blue, the other in light grey, the slash in dark grey; the
// hardware cursor stands on the "Y". The flag is the caller's: non-zero is
// Yes, and each flip stores 0 or 1. Returns how the user left the field; the
// screen keeps the last drawing. A break request during a key read ends the
// program.
FieldExit EditYesNo(Console& console, uint8_t column, uint8_t row, uint8_t& flag);

}  // namespace velko
