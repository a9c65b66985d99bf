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
