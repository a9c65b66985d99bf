// WriteAt: a short string in one attribute straight into text-mode video
// memory, bypassing the console (no cursor move, TextAttr untouched).
#pragma once

#include <cstdint>

#include "console/machine.h"
#include "console/pascal_string.h"

namespace velko {

// column and row are 0-based; only the first 80 characters are used; every
// byte is stored as a character. On a colour adapter each cell waits for the
// start of a display retrace and is stored with interrupts masked.
void WriteAt(Machine& machine, uint8_t column, uint8_t row, uint8_t attribute, PascalString text);

}  // namespace velko
