// The pipe-code writer: text sent through the ANSI device in which "|" and
// two characters forming a number 0-23 change the colour on the way (0-15
// the foreground, 16-23 the background 0-7), and the shown length of such a
// text.
#pragma once

#include <cstdint>

#include "appgen/services/ansi_device.h"
#include "console/console.h"
#include "console/pascal_string.h"

namespace velko {

// Writes text to the device's AnsiOutput one character per write operation,
// so each character is placed before the next code takes effect. Colour
// codes change the console's TextAttr and stay in force afterwards.
void WritePiped(Console& console, AnsiDevice& device, PascalString text);

// How many characters WritePiped writes for text (8 bits).
uint8_t PipedLength(PascalString text);

// The number that two characters after a "|" form: blanks, an optional sign,
// then decimal digits or "$" and hexadecimal digits, with at least one digit
// and nothing left over; the low 8 bits of the value. False when they form
// no number.
bool ConvertPipeNumber(uint8_t first, uint8_t second, uint8_t& value);

}  // namespace velko
