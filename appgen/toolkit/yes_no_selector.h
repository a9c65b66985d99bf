// Stand-in until the field editors land.
#pragma once

#include <cstdint>

#include "appgen/toolkit/field_codes.h"
#include "console/console.h"

namespace velko {

FieldExit EditYesNo(Console& console, uint8_t column, uint8_t row, uint8_t& flag);

}  // namespace velko
