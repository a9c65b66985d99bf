/*
 * Tests the role menu from its smallest step up to the running loop. MenuAfterKey is called
 * directly as a function of selection and key, and DrawRoleMenu is judged by the characters and
 * attributes it leaves on a headless machine's screen. For RunRoleMenu the keys are queued before
 * RunHeadless starts the loop, so a script ends either with Enter or with the queue running dry.
 * The last test ties the menu's item numbers to sections and their form images.
 */
#include "appgen/dialogue/role_menu.h"

#include <gtest/gtest.h>

#include "platform/headless/headless_machine.h"

namespace velko {
namespace {

TEST(RoleMenu, KeysMoveTheSelectionWithoutWrappingAndOnlyEnterChooses) {
  struct Case {
    uint8_t selection, character, scanCode;
    MenuKeyResult result;
  };
  // Arrows arrive as character 0 plus a scan code, 72 for up and 80 for down. The last case has 72
  // as the character with scan code 0, so it must not move the selection.
  const Case cases[] = {
      {1, 0, 72, {1, false}}, {2, 0, 72, {1, false}},  {6, 0, 80, {6, false}},
      {5, 0, 80, {6, false}}, {3, 13, 0, {3, true}},   {3, 27, 0, {3, false}},
      {3, 0, 75, {3, false}}, {3, 0, 77, {3, false}},  {3, 9, 0, {3, false}},
      {3, 0, 15, {3, false}}, {3, 'q', 0, {3, false}}, {3, 72, 0, {3, false}},
  };
  for (const Case& c : cases) {
    const MenuKeyResult result = MenuAfterKey(c.selection, c.character, c.scanCode);
    EXPECT_EQ(result.selection, c.result.selection)
        << int(c.selection) << " " << int(c.character) << "/" << int(c.scanCode);
    EXPECT_EQ(result.chosen, c.result.chosen);
  }
}

TEST(RoleMenu, TitleAndItemLinesAtColumn22WithTheSelectionHighlighted) {
  HeadlessMachine machine;
  DrawRoleMenu(machine, 4);
  const char* lines[] = {
      "    VELKO Application Generator!    ", "Apply To Be A Site                  ",
      "Apply To Be An Artist               ", "Apply To Be A Coder                 ",
      "Apply To Be A Writer                ", "Apply To Be A Courier               ",
      "Quit And Save                       "};
  for (uint8_t i = 0; i < 7; ++i) {
    const uint8_t row = static_cast<uint8_t>(7 + i);
    EXPECT_EQ(machine.RowBytes(row).substr(22, 36), lines[i]) << "row " << int(row);
    const uint8_t attribute = i == 4 ? 0x1F : 0x78;
    for (uint8_t column = 22; column < 58; ++column) {
      ASSERT_EQ(machine.Attribute(column, row), attribute) << int(column) << "," << int(row);
    }
    // The 36 characters end at column 57. The cells on both sides must keep another attribute, so
    // a bar one cell too wide fails here.
    EXPECT_NE(machine.Attribute(21, row), attribute);
    EXPECT_NE(machine.Attribute(58, row), attribute);
  }
}

TEST(RoleMenu, RunsFromItemOneAndReturnsTheChosenItem) {
  struct Case {
    std::vector<uint8_t> downs;  // scan codes before Enter
    uint8_t chosen;
  };
  // The selection starts at 1. Up, down, down, up goes 1, 2, 3, 2, and seven downs stop at 6.
  const Case cases[] = {{{}, 1},
                        {{80}, 2},
                        {{80, 80, 80, 80, 80, 80, 80}, 6},
                        {{72, 80, 80, 72}, 2},
                        {{80, 80, 80, 80, 80, 72}, 5}};
  for (const Case& c : cases) {
    HeadlessMachine machine;
    Runtime runtime(machine);
    Console console(machine, runtime);
    machine.Type("xy ");  // ignored
    machine.PressKey(27);
    for (uint8_t scan : c.downs) machine.PressExtended(scan);
    machine.PressKey(13);
    uint8_t chosen = 0;
    RunHeadless(machine, [&] { chosen = RunRoleMenu(console); });
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(machine.PendingKeys(), 0u);
  }
}

TEST(RoleMenu, TheBackdropIsCopiedOnceAndTheLinesRedrawnAfterEveryKey) {
  HeadlessMachine machine;
  Runtime runtime(machine);
  Console console(machine, runtime);
  int pictureCopies = 0;
  // Counts large copies only, so the shorter writes of the menu lines do not add to the backdrop's
  // count.
  machine.SetBusObserver([&](const BusEvent& event) {
    if (event.kind == BusEvent::Kind::kCopy && event.value >= 4000) ++pictureCopies;
  });
  // The selection goes 2, 3, stays 3 on 'x', then 2, 3, so item 3 must be the highlighted one at
  // the end.
  machine.PressExtended(80);
  machine.PressExtended(80);
  machine.PressKey('x');
  machine.PressExtended(72);
  machine.PressExtended(80);  // the script ends while the menu waits
  const HeadlessOutcome outcome = RunHeadless(machine, [&] { RunRoleMenu(console); });
  // The observer holds a reference to pictureCopies, which is destroyed before the machine.
  machine.SetBusObserver(nullptr);
  EXPECT_EQ(outcome.end, HeadlessOutcome::End::kKeysExhausted);
  EXPECT_EQ(pictureCopies, 1);
  for (uint8_t item = 1; item <= 6; ++item) {
    EXPECT_EQ(machine.Attribute(22, static_cast<uint8_t>(7 + item)), item == 3 ? 0x1F : 0x78)
        << "item " << int(item);
  }
}

TEST(RoleMenu, ItemsLeadToTheirRoles) {
  EXPECT_EQ(RoleOfMenuItem(1), Section::kSite);
  EXPECT_EQ(RoleOfMenuItem(2), Section::kArtist);
  EXPECT_EQ(RoleOfMenuItem(3), Section::kCoder);
  EXPECT_EQ(RoleOfMenuItem(4), Section::kWriter);
  EXPECT_EQ(RoleOfMenuItem(5), Section::kCourier);
  // The role's form is the image the menu promises for it.
  const uint8_t images[] = {8, 4, 6, 5, 7};
  for (uint8_t item = 1; item <= 5; ++item) {
    EXPECT_EQ(SectionOf(RoleOfMenuItem(item)).image, images[item - 1]);
  }
}

}  // namespace
}  // namespace velko
