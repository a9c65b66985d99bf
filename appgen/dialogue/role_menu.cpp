#include "appgen/dialogue/role_menu.h"

#include "appgen/dialogue/screen_images.h"
#include "appgen/toolkit/direct_screen_writer.h"

namespace velko {
namespace {

constexpr uint8_t kMenuColumn = 22;
constexpr uint8_t kTitleRow = 7;
constexpr uint8_t kLineWidth = 36;
constexpr uint8_t kPanelAttribute = 0x78;     // dark grey on light grey
constexpr uint8_t kSelectedAttribute = 0x1F;  // bright white on blue

constexpr const char kTitle[] = "    VELKO Application Generator!    ";
constexpr const char* kItems[kRoleMenuItems] = {
    "Apply To Be A Site",   "Apply To Be An Artist", "Apply To Be A Coder",
    "Apply To Be A Writer", "Apply To Be A Courier", "Quit And Save",
};
constexpr Section kItemRoles[kRoleMenuItems - 1] = {
    Section::kSite, Section::kArtist, Section::kCoder, Section::kWriter, Section::kCourier};

PascalString PaddedLine(const char* text) {
  PascalString line(text);
  while (line.Length() < kLineWidth) line.Append(' ');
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
  WriteAt(machine, kMenuColumn, kTitleRow, kPanelAttribute, PascalString(kTitle));
  for (uint8_t item = 1; item <= kRoleMenuItems; ++item) {
    const uint8_t attribute = item == selection ? kSelectedAttribute : kPanelAttribute;
    WriteAt(machine, kMenuColumn, static_cast<uint8_t>(kTitleRow + item), attribute,
            PaddedLine(kItems[item - 1]));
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
    const uint8_t scanCode = character == 0 ? console.ReadKeyCode() : 0;
    const MenuKeyResult result = MenuAfterKey(selection, character, scanCode);
    if (result.chosen) return result.selection;
    selection = result.selection;
  }
}

Section RoleOfMenuItem(uint8_t item) { return kItemRoles[item - 1]; }

}  // namespace velko
