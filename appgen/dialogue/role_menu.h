// The role menu on its grey panel: the five role sections and "Quit And Save".
// Up and Down move the highlight without wrapping, Enter chooses, every other
// key is ignored.
#pragma once

#include <cstdint>

#include "appgen/dialogue/section_fields.h"
#include "console/console.h"

namespace velko {

inline constexpr uint8_t kRoleMenuItems = 6;
inline constexpr uint8_t kQuitAndSave = 6;

// Where the menu stands on the screen (columns and rows from 0): its title
// line, then one line per item below it, each kRoleMenuLineWidth wide; the
// highlighted item in kRoleMenuSelectedAttribute.
inline constexpr uint8_t kRoleMenuColumn = 22;
inline constexpr uint8_t kRoleMenuTitleRow = 7;
inline constexpr uint8_t kRoleMenuLineWidth = 36;
inline constexpr uint8_t kRoleMenuSelectedAttribute = 0x1F;  // bright white on blue
// The items' texts, item 1 first.
inline constexpr const char* kRoleMenuItemTexts[kRoleMenuItems] = {
    "Apply To Be A Site",   "Apply To Be An Artist", "Apply To Be A Coder",
    "Apply To Be A Writer", "Apply To Be A Courier", "Quit And Save",
};

// The selection after one key: character, and for an extended key
// (character 0) its scan code. chosen is set by Enter.
struct MenuKeyResult {
  uint8_t selection;
  bool chosen;
};
MenuKeyResult MenuAfterKey(uint8_t selection, uint8_t character, uint8_t scanCode);

// Draws the title and the six item lines with selection highlighted.
void DrawRoleMenu(Machine& machine, uint8_t selection);

// Shows the menu backdrop, starts at item 1 and returns the chosen item,
// 1 to 6. Neither moves nor hides the cursor.
uint8_t RunRoleMenu(Console& console);

// The role section of menu items 1 to 5.
Section RoleOfMenuItem(uint8_t item);

}  // namespace velko
