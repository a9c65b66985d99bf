// EditText: edits one single-line text field in place on the screen until
// the user leaves it with Enter, Escape, Tab, Shift-Tab, Up or Down.
#pragma once

#include <cstdint>

#include "appgen/toolkit/field_codes.h"
#include "console/console.h"
#include "console/pascal_string.h"

namespace velko {

// The field is maxLength cells on one row, the first at the 1-based column
// and row; cell i shows character i of the value, or the style's fill
// character in its fill attribute where the value is shorter. The value is cut
// to maxLength on entry and is changed in place, also when the user leaves
// with Escape. The cell under the editing cursor is drawn in the style's
// cursor attribute; the hardware cursor follows it. On leaving, the field is
// redrawn without a cursor cell. Drawing goes straight into video memory; a
// break request during a key read ends the program.
FieldExit EditText(Console& console, uint8_t column, uint8_t row, PascalString& value,
                   uint8_t maxLength, FieldKind kind, const FieldStyle& style);

}  // namespace velko
