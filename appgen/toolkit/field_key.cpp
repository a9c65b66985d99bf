/*
 * Reads one key from the console, then sorts it into a way out of the field or kNone, which leaves
 * it to the editor.
 */
#include "appgen/toolkit/field_key.h"

namespace velko {

FieldKey ReadFieldKey(Console& console) {
  console.WaitForKey();
  FieldKey key;
  key.character = console.ReadKeyCode();
  // The second read follows only a 0, so an ordinary key leaves scanCode at 0 and the next key
  // waiting.
  if (key.IsExtended()) key.scanCode = console.ReadKeyCode();
  return key;
}

FieldExit ExitForKey(FieldKey key) {
  if (key.IsExtended()) {
    switch (key.scanCode) {
      case scan_code::kShiftTab:
        return FieldExit::kShiftTab;
      case scan_code::kUp:
        return FieldExit::kUp;
      case scan_code::kDown:
        return FieldExit::kDown;
      default:
        return FieldExit::kNone;
    }
  }
  switch (key.character) {
    case key_code::kEnter:
      return FieldExit::kEnter;
    case key_code::kEscape:
      return FieldExit::kEscape;
    case key_code::kTab:
      return FieldExit::kTab;
    default:
      return FieldExit::kNone;
  }
}

}  // namespace velko
