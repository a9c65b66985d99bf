#include "appgen/dialogue/tagline_picker.h"

#include <gtest/gtest.h>

#include <array>

#include "appgen/dialogue/taglines.h"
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
    EXPECT_NEAR(counts[n], kDraws / 5, kDraws / 50) << "tagline " << int(n);
  }
}

TEST(TaglinePicker, BelowNeverReachesItsRange) {
  RandomGenerator random(12345);
  for (uint16_t range : {uint16_t{1}, uint16_t{2}, uint16_t{5}, uint16_t{7}, uint16_t{65535}}) {
    for (int i = 0; i < 1000; ++i) ASSERT_LT(random.Below(range), range);
  }
}

TEST(TaglinePicker, TheSeedFollowsTheBiosTickCount) {
  HeadlessMachine machine;
  const uint32_t first = TimeOfDaySeed(machine);
  machine.WriteWord(segment::kBiosData, bios_data::kTickCount + 2, 0x0001);
  EXPECT_NE(TimeOfDaySeed(machine), first);
}

TEST(TaglinePicker, MakesTheTaglineTheOnlyFrameAndLeavesTheOthers) {
  HeadlessMachine machine;
  PromptFrames frames;
  frames.frameCount = 8;
  for (uint8_t n = 1; n <= 8; ++n) frames.Frame(n) = PascalString("frame");
  machine.WriteWord(segment::kBiosData, bios_data::kTickCount, 0x1234);
  PickTagline(machine, frames);
  EXPECT_EQ(frames.frameCount, 1);
  const PascalString expected(Tagline(DrawTaglineNumber(TimeOfDaySeed(machine))));
  EXPECT_EQ(frames.Frame(1), expected);
  for (uint8_t n = 2; n <= 8; ++n) EXPECT_EQ(frames.Frame(n), PascalString("frame"));
}

}  // namespace
}  // namespace velko
