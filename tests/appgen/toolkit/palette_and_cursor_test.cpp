/*
 * Checks that a saved palette equals the first 64 DAC entries, that a fade writes scaled values
 * worked out from the saved copy rather than from the current table, and that hiding the cursor
 * hands back the shape needed to show it again. Results are read back from a HeadlessMachine that
 * is new for each test or fade case.
 */
#include "appgen/toolkit/palette_and_cursor.h"

#include <gtest/gtest.h>

#include "platform/headless/headless_machine.h"

namespace velko {
namespace {

TEST(Palette, SavedEntriesAreTheColourTableAsRead) {
  HeadlessMachine machine;
  SavedPalette saved;
  SavePalette(machine, saved);
  for (uint8_t i = 0; i < 64; ++i) {
    EXPECT_EQ(saved.entries[i].red, machine.DacComponent(i, 0));
    EXPECT_EQ(saved.entries[i].green, machine.DacComponent(i, 1));
    EXPECT_EQ(saved.entries[i].blue, machine.DacComponent(i, 2));
  }
}

TEST(Palette, FadeScalesEveryEntryWithTruncation) {
  struct Case {
    uint8_t saved, level, written;
  };
  // The expected values fit saved * level / 63 rounded down: 42 at level 32 is 1344 / 63 = 21.3,
  // so 21 is written, and 1 at level 62 already falls to 0.
  const Case cases[] = {{63, 63, 63}, {1, 63, 1}, {63, 62, 62}, {1, 62, 0},
                        {63, 32, 32}, {1, 32, 0}, {42, 32, 21}, {63, 0, 0}};
  for (const Case& c : cases) {
    HeadlessMachine machine;
    SavedPalette saved;
    for (auto& entry : saved.entries) entry = DacEntry{c.saved, c.saved, c.saved};
    FadePalette(machine, saved, c.level);
    for (uint8_t i = 0; i < 64; ++i) {
      ASSERT_EQ(machine.DacComponent(i, 0), c.written) << int(c.saved) << "@" << int(c.level);
      ASSERT_EQ(machine.DacComponent(i, 2), c.written);
    }
    EXPECT_EQ(machine.DacComponent(64, 0), 0);  // entries past 63 are never touched
  }
}

TEST(Palette, FadeAtFullLevelRestoresAChangedTable) {
  HeadlessMachine machine;
  SavedPalette saved;
  SavePalette(machine, saved);
  WriteDacEntry(machine, 7, 1, 2, 3);
  FadePalette(machine, saved, 63);
  uint8_t r, g, b;
  ReadDacEntry(machine, 7, r, g, b);
  // 0x2A is the start value of entry 7, so the 1, 2, 3 written after the save must be gone.
  EXPECT_EQ(r, 0x2A);
  EXPECT_EQ(g, 0x2A);
  EXPECT_EQ(b, 0x2A);
}

TEST(CursorShape, HideReturnsThePreviousShapeSoOnlyTheFirstRestores) {
  HeadlessMachine machine;
  EXPECT_EQ(HideCursor(machine), 0x0607);
  EXPECT_EQ(machine.GetCursorShape(), kHiddenCursorShape);
  EXPECT_EQ(HideCursor(machine), kHiddenCursorShape);
  SetCursorShape(machine, 0x0607);
  EXPECT_EQ(machine.GetCursorShape(), 0x0607);
}

}  // namespace
}  // namespace velko
