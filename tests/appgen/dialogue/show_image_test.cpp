/*
 * Checks that showing a stored screen image is a single block copy into colour text memory that
 * leaves the cursor and the console's attribute alone. The fixture fills that memory with a
 * pattern, sets a known cursor and attribute, and then records bus events. Each test shows an
 * image and compares the recorded events and the memory with what it expects.
 */
#include <gtest/gtest.h>

#include <vector>

#include "appgen/dialogue/screen_image_data.h"
#include "appgen/dialogue/screen_images.h"
#include "console/console.h"
#include "console/runtime.h"
#include "platform/headless/headless_machine.h"

namespace velko {
namespace {

constexpr uint32_t kColourText = 0xB8000;

class ShowImageTest : public ::testing::Test {
 protected:
  ShowImageTest() {
    // A screen full of something else, so that every copied cell shows.
    for (uint32_t i = 0; i < 8000; ++i) {
      machine.Memory()[kColourText + i] = static_cast<uint8_t>(0xA5 ^ i);
    }
    // Overwrites the pattern's 0x9A (0xA5 ^ 0x3F) at this offset, the one byte a 7999-byte copy
    // must not reach.
    machine.Memory()[kColourText + 7999] = 0x5C;  // the last cell's attribute
    machine.SetCursorPosition(17, 4);
    machine.SetCursorShape(0x0B0C);
    console.SetTextAttr(0x1E);
    // Installed last, so that nothing done during setup lands in events.
    machine.SetBusObserver([this](const BusEvent& e) { events.push_back(e); });
  }

  void ExpectScreenIs(const uint8_t* block) {
    for (uint32_t i = 0; i < 7999; ++i) {
      // The cells start 6 bytes into the block. Offset 165 is reported as row 1, column 2, since a
      // row takes 160 bytes and a cell two.
      ASSERT_EQ(machine.Memory()[kColourText + i], block[6 + i])
          << "row " << i / 160 << ", column " << (i % 160) / 2;
    }
    EXPECT_EQ(machine.Memory()[kColourText + 7999], 0x5C) << "the last attribute survives";
  }

  void ExpectCursorAndAttributeUntouched() {
    EXPECT_EQ(machine.GetCursorPosition().column, 17);
    EXPECT_EQ(machine.GetCursorPosition().row, 4);
    EXPECT_EQ(machine.GetCursorShape(), 0x0B0C);
    EXPECT_EQ(console.TextAttr(), 0x1E);
  }

  // One plain copy of 7999 bytes to 0xB800:0000 and nothing else: no port
  // (no retrace wait), no BIOS data read.
  void ExpectOneCopy() {
    // Stops here on a wrong count, because events[0] would not exist if nothing was copied.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, BusEvent::Kind::kCopy);
    EXPECT_EQ(events[0].address, kColourText);
    EXPECT_EQ(events[0].value, 7999);
  }

  // Declaration order matters: runtime is built from machine, and console from both.
  HeadlessMachine machine;
  Runtime runtime{machine};
  Console console{machine, runtime};
  std::vector<BusEvent> events;
};

TEST_F(ShowImageTest, EachImageIsCopiedWholeExceptTheLastAttribute) {
  const uint8_t* const blocks[] = {
      screen_image_data::kImage1, screen_image_data::kImage2, screen_image_data::kImage3,
      screen_image_data::kImage4, screen_image_data::kImage5, screen_image_data::kImage6,
      screen_image_data::kImage7, screen_image_data::kImage8,
  };
  for (uint8_t number = 1; number <= 8; ++number) {
    SCOPED_TRACE(number);
    // Without this the second image would find two events.
    events.clear();
    ShowImage(machine, number);
    ExpectOneCopy();
    ExpectScreenIs(blocks[number - 1]);
    ExpectCursorAndAttributeUntouched();
  }
}

TEST_F(ShowImageTest, MenuBackdropIsCopiedTheSameWay) {
  ShowMenuBackdrop(machine);
  ExpectOneCopy();
  ExpectScreenIs(screen_image_data::kMenuBackdrop);
  ExpectCursorAndAttributeUntouched();
}

TEST_F(ShowImageTest, NumbersOutsideOneToEightCopyNothing) {
  std::vector<uint8_t> before(machine.Memory() + kColourText,
                              machine.Memory() + kColourText + 8000);
  // 0 and 9 lie just outside the valid range; 255 is the largest value a byte holds.
  for (uint8_t number : {0, 9, 10, 255}) {
    ShowImage(machine, number);
    EXPECT_TRUE(events.empty()) << int(number);
  }
  EXPECT_TRUE(std::equal(before.begin(), before.end(), machine.Memory() + kColourText));
  ExpectCursorAndAttributeUntouched();
}

TEST_F(ShowImageTest, TheCopyGoesToTheColourBufferEvenInTheMonochromeMode) {
  machine.SetVideoMode(7);
  // Drops anything the mode change recorded, so that only the copy is counted.
  events.clear();
  ShowImage(machine, 2);
  ExpectOneCopy();
  ExpectScreenIs(screen_image_data::kImage2);
}

}  // namespace
}  // namespace velko
