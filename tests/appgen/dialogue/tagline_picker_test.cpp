#include "appgen/dialogue/tagline_picker.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/headless/headless_machine.h"

namespace velko {
namespace {

TEST(TaglinePicker, DrawsEveryTaglineAboutEquallyOftenOverConsecutiveSeeds) {
  // Consecutive seeds are what consecutive clock readings give.
  std::array<uint32_t, 6> counts{};
  constexpr uint32_t kDraws = 50000;
  for (uint32_t seed = 0; seed < kDraws; ++seed) {
    const uint8_t number = DrawTaglineNumber(seed * 55u);
    ASSERT_GE(number, 1);
    ASSERT_LE(number, 5);
    ++counts[number];
  }
  for (uint8_t n = 1; n <= 5; ++n) {
    // Expects 10000 draws for each number and accepts a deviation of 1000.
    EXPECT_NEAR(counts[n], kDraws / 5, kDraws / 50) << "tagline " << int(n);
  }
}

TEST(TaglinePicker, BelowNeverReachesItsRange) {
  RandomGenerator random(12345);
  for (uint16_t range : {uint16_t{1}, uint16_t{2}, uint16_t{5}, uint16_t{7}, uint16_t{65535}}) {
    for (int i = 0; i < 1000; ++i) ASSERT_LT(random.Below(range), range);
  }
}

// The seed is the BIOS tick count (both its words) mixed with the clock,
// which stands at 0 in a fresh machine.
TEST(TaglinePicker, TheSeedFollowsTheBiosTickCount) {
  HeadlessMachine machine;
  machine.WriteWord(segment::kBiosData, bios_data::kTickCount, 0x1234);
  machine.WriteWord(segment::kBiosData, bios_data::kTickCount + 2, 0x0001);
  ASSERT_EQ(machine.Microseconds(), 0u);
  EXPECT_EQ(TimeOfDaySeed(machine), 0x00011234u);
  machine.WriteWord(segment::kBiosData, bios_data::kTickCount + 2, 0x0002);
  EXPECT_EQ(TimeOfDaySeed(machine), 0x00021234u);
}

// The tick count 0x1234 at the clock's start is the seed 0x1234; the
// generator's first state from it is 180656131 (1664525 x 4660 +
// 1013904223, modulo 2^32), whose high half 2756 leaves 1 below 5: the
// second tagline, worked out by hand.
TEST(TaglinePicker, MakesTheTaglineTheOnlyFrameAndLeavesTheOthers) {
  HeadlessMachine machine;
  PromptFrames frames;
  frames.frameCount = 8;
  for (uint8_t n = 1; n <= 8; ++n) frames.Frame(n) = PascalString("frame");
  machine.WriteWord(segment::kBiosData, bios_data::kTickCount, 0x1234);
  ASSERT_EQ(machine.Microseconds(), 0u);
  PickTagline(machine, frames);
  EXPECT_EQ(frames.frameCount, 1);
  EXPECT_EQ(frames.Frame(1), PascalString("|08A|07r|15t, Code And Carrier Dete|07c|08T"));
  for (uint8_t n = 2; n <= 8; ++n) EXPECT_EQ(frames.Frame(n), PascalString("frame"));
}

}  // namespace
}  // namespace velko
