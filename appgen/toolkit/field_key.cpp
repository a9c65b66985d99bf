/*
 * Reads one key press into a FieldKey and maps it to the way it leaves a field, with kNone meaning
 * that editing goes on.
 */
#include "appgen/toolkit/field_key.h"

namespace velko {

FieldKey ReadFieldKey(Console& console) {
  console.WaitForKey();
  FieldKey key;
  key.character = console.ReadKeyCode();
  if (key.IsExtended()) key.scanCode = console.ReadKeyCode();
  return key;
}

FieldExit ExitForKey(FieldKey key) {
  // Extended keys are decided on scanCode alone, since their character is 0 and matches none of
  // the cases further down.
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
    case field_key::kEnter:
      return FieldExit::kEnter;
    case field_key::kEscape:
      return FieldExit::kEscape;
    case field_key::kTab:
      return FieldExit::kTab;
    default:
      return FieldExit::kNone;
  }
}

}  // namespace velko
