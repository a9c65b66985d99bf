// Stand-in until the field editors land.
#pragma once

#include <cstdint>

#include "appgen/toolkit/field_codes.h"
#include "console/console.h"
#include "console/pascal_string.h"

namespace velko {

FieldExit EditText(Console& console, uint8_t column, uint8_t row, PascalString& value,
                   uint8_t maxLength, uint8_t fillAttr, uint8_t cursorAttr, uint8_t textAttr,
                   FieldKind kind, uint8_t fillChar);

}  // namespace velko
