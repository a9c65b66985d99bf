/*
 * Runs a loop that redraws both words from the caller's flag, reads a key and either leaves or
 * flips the flag. The flag is the only state, so the next pass shows a flip.
 */
#include "appgen/toolkit/yes_no_selector.h"

#include "appgen/toolkit/direct_screen_writer.h"
#include "appgen/toolkit/field_key.h"

namespace velko {
namespace {

constexpr uint8_t kChosenAttr = 31;  // white on blue
constexpr uint8_t kOtherAttr = 7;    // light grey on black
constexpr uint8_t kSlashAttr = 8;    // dark grey on black

}  // namespace

FieldExit EditYesNo(Console& console, uint8_t column, uint8_t row, uint8_t& flag) {
  Machine& machine = console.machine();
  // WriteAt gets 0-based coordinates here, while GotoXY below takes the 1-based ones unchanged.
  const uint8_t x = static_cast<uint8_t>(column - 1);
  const uint8_t y = static_cast<uint8_t>(row - 1);
  for (;;) {
    const bool yes = flag != 0;
    WriteAt(machine, x, y, yes ? kChosenAttr : kOtherAttr, PascalString("Yes"));
    WriteAt(machine, static_cast<uint8_t>(x + 3), y, kSlashAttr, PascalString("/"));
    WriteAt(machine, static_cast<uint8_t>(x + 4), y, yes ? kOtherAttr : kChosenAttr,
            PascalString("No"));
    console.GotoXY(column, row);
    const FieldKey key = ReadFieldKey(console);
    const FieldExit exit = ExitForKey(key);
    if (exit != FieldExit::kNone) return exit;
    const bool flips =
        key.IsExtended() && (key.scanCode == scan_code::kLeft || key.scanCode == scan_code::kRight);
    // Either arrow toggles, whichever word is chosen. A flag of 5 goes to 0, then 1; without a
    // flip it stays 5.
    if (flips) flag = flag == 0 ? 1 : 0;
  }
}

}  // namespace velko
