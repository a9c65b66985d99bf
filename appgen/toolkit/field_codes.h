// The codes shared by the field editors and the forms that use them.
#pragma once

#include <cstdint>

namespace velko {

// How the user left a field.
enum class FieldExit : uint8_t {
  kNone = 0,  // still editing
  kEnter = 1,
  kEscape = 2,
  kTab = 3,
  kShiftTab = 4,
  kUp = 5,
  kDown = 6,
};

// Which typed characters a text field accepts. Values other than these
// accept no character at all; the editing keys still work.
enum class FieldKind : uint8_t {
  kText = 1,          // space, punctuation, digits, letters, high characters
  kUpperText = 2,     // the same, small letters made capital
  kAsciiText = 3,     // as kText without the high characters (128-255)
  kDigits = 4,        // digits only
  kUpperLetters = 5,  // letters only, made capital
};

// How a text field is drawn: the value in textAttr, the rest of the field in
// fillChar and fillAttr, the cell under the editing cursor in cursorAttr.
struct FieldStyle {
  uint8_t fillAttr;
  uint8_t cursorAttr;
  uint8_t textAttr;
  uint8_t fillChar;
};

}  // namespace velko
