// The key reading shared by the field editors: one key as the keyboard
// delivers it, and the six keys that leave a field.
#pragma once

#include <cstdint>

#include "appgen/toolkit/field_codes.h"
#include "console/console.h"

namespace velko {

// A key as read from the console: character 0 marks an extended key, whose
// scan code follows it.
struct FieldKey {
  uint8_t character = 0;
  uint8_t scanCode = 0;
  constexpr bool IsExtended() const { return character == 0; }
};

// Waits until a key is waiting, then reads it; for an extended key the scan
// code is the second read. A break request ends the program inside the read.
FieldKey ReadFieldKey(Console& console);

// Enter, Escape, Tab, Shift-Tab, Up and Down leave a field; every other key
// gives FieldExit::kNone.
FieldExit ExitForKey(FieldKey key);

}  // namespace velko
