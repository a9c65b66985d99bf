/*
 * Draws the menu over its backdrop and loops until Enter picks an item. The selection lives in the
 * loop, MenuAfterKey computes its next value without touching the screen, and each pass redraws
 * every line, which moves the highlight.
 */
#include "appgen/dialogue/role_menu.h"

#include "appgen/dialogue/screen_images.h"
#include "appgen/toolkit/direct_screen_writer.h"

namespace velko {
namespace {

constexpr uint8_t kPanelAttribute = 0x78;  // dark grey on light grey

constexpr const char kTitle[] = "    VELKO Application Generator!    ";
constexpr Section kItemRoles[kRoleMenuItems - 1] = {
    Section::kSite, Section::kArtist, Section::kCoder, Section::kWriter, Section::kCourier};

// Blanks carry the attribute across the full width: "Quit And Save" has 13 characters and gains 23
// to reach 36.
PascalString PaddedLine(const char* text) {
  PascalString line(text);
  while (line.Length() < kRoleMenuLineWidth) line.Append(' ');
  return line;
}

}  // namespace

MenuKeyResult MenuAfterKey(uint8_t selection, uint8_t character, uint8_t scanCode) {
  if (character == key_code::kEnter) return MenuKeyResult{selection, true};
  if (character == 0) {
    if (scanCode == scan_code::kUp && selection > 1) --selection;
    if (scanCode == scan_code::kDown && selection < kRoleMenuItems) ++selection;
  }
  return MenuKeyResult{selection, false};
}

void DrawRoleMenu(Machine& machine, uint8_t selection) {
  WriteAt(machine, kRoleMenuColumn, kRoleMenuTitleRow, kPanelAttribute, PascalString(kTitle));
  for (uint8_t item = 1; item <= kRoleMenuItems; ++item) {
    const uint8_t attribute = item == selection ? kRoleMenuSelectedAttribute : kPanelAttribute;
    WriteAt(machine, kRoleMenuColumn, static_cast<uint8_t>(kRoleMenuTitleRow + item), attribute,
            PaddedLine(kRoleMenuItemTexts[item - 1]));
  }
}

uint8_t RunRoleMenu(Console& console) {
  Machine& machine = console.machine();
  ShowMenuBackdrop(machine);
  uint8_t selection = 1;
  for (;;) {
    DrawRoleMenu(machine, selection);
    console.WaitForKey();
    const uint8_t character = console.ReadKeyCode();
    // An extended key arrives as 0 and then its scan code; a second read after an ordinary
    // character would take the next key.
    const uint8_t scanCode = character == 0 ? console.ReadKeyCode() : 0;
    const MenuKeyResult result = MenuAfterKey(selection, character, scanCode);
    if (result.chosen) return result.selection;
    selection = result.selection;
  }
}

// Valid for items 1 to 5 only; item 6 would index past the table.
Section RoleOfMenuItem(uint8_t item) { return kItemRoles[item - 1]; }

}  // namespace velko
