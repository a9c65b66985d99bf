#include "platform/terminal/frame_capture.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/headless/headless_machine.h"

namespace velko {
namespace {

// Sets the attribute controller's mode control register through its ports,
// as a program does (the status read first puts the flip-flop on "index";
// bit 5 of the index keeps the screen on).
void SetModeControl(HeadlessMachine& pc, uint8_t value) {
  pc.InPort(io_port::kInputStatus);
  pc.OutPort(io_port::kAttributeController, 0x20 | attribute_register::kModeControl);
  pc.OutPort(io_port::kAttributeController, value);
}

TEST(FrameCapture, CellsCarryTheirDacColoursAndTheCursor) {
  HeadlessMachine pc;
  pc.WriteWord(segment::kColourText, (24 * 80 + 79) * 2, 0x1E41);  // yellow 'A' on blue
  pc.SetCursorPosition(5, 6);
  pc.SetCursorShape(0x0607);
  const Frame frame = CaptureFrame(pc);
  const CellLook& look = frame.At(79, 24);
  EXPECT_EQ(look.character, 'A');
  EXPECT_EQ(look.foreground, 0xFFFF55u);
  EXPECT_EQ(look.background, 0x0000AAu);
  EXPECT_FALSE(look.blink);
  EXPECT_EQ(frame.At(0, 0).foreground, 0xAAAAAAu) << "blank light grey after the mode set";
  EXPECT_EQ(frame.cursorColumn, 5);
  EXPECT_EQ(frame.cursorRow, 6);
  EXPECT_EQ(frame.cursorShape, 0x0607);
}

TEST(FrameCapture, AttributeBitSevenBlinksOrBrightensTheBackground) {
  HeadlessMachine pc;
  pc.WriteWord(segment::kColourText, 0, 0x9C41);  // bit 7, background 1, foreground 12
  Frame frame = CaptureFrame(pc);
  EXPECT_TRUE(frame.At(0, 0).blink);
  EXPECT_EQ(frame.At(0, 0).background, 0x0000AAu);
  EXPECT_EQ(frame.At(0, 0).foreground, 0xFF5555u);

  SetModeControl(pc, 0x04);  // blink off, line graphics on
  EXPECT_FALSE(pc.BlinkEnabled());
  EXPECT_TRUE(pc.LineGraphics());
  frame = CaptureFrame(pc);
  EXPECT_FALSE(frame.At(0, 0).blink);
  EXPECT_EQ(frame.At(0, 0).background, 0x5555FFu) << "colour 9, light blue";
}

uint32_t Below(std::mt19937& random, uint32_t limit) {
  return static_cast<uint32_t>(random() % limit);
}

// One access of a random kind to the video memory, the DAC, the attribute
// controller, the mode, the row length or the cursor; block: bytes to copy
// from.
void RandomAccess(HeadlessMachine& pc, std::mt19937& random, const uint8_t* block) {
  auto below = [&random](uint32_t limit) { return Below(random, limit); };
  // Offsets in segment B000 reach both text buffers; some end past the segment.
  const auto offset = static_cast<uint16_t>(below(8) == 0 ? 0xFF00 + below(256) : below(0x10000));
  const auto value = static_cast<uint16_t>(random());
  switch (below(16)) {
    case 0:
    case 1:
      pc.WriteByte(segment::kMonochromeText, offset, static_cast<uint8_t>(value));
      break;
    case 2:
    case 3:
      pc.WriteWord(segment::kMonochromeText, offset, value);
      break;
    case 4:
      pc.CopyToMemory(below(2) ? segment::kColourText : 0xB7F0, offset % 0x1200, block,
                      static_cast<uint16_t>(below(600)));
      break;
    case 5:
      pc.CopyWords(segment::kMonochromeText, offset, static_cast<uint16_t>(0x8000 + below(0x1000)),
                   static_cast<uint16_t>(below(2000)));
      break;
    case 6:
      pc.FillWords(segment::kColourText, below(8) ? offset % 0x1000 : offset, value,
                   static_cast<uint16_t>(below(400)));
      break;
    case 7:
      pc.OutPort(io_port::kDacWriteIndex, static_cast<uint8_t>(below(64)));
      for (int i = 0; i < 3; ++i) pc.OutPort(io_port::kDacData, static_cast<uint8_t>(value >> i));
      break;
    case 8:
      if (below(2)) {
        SetModeControl(pc, below(2) ? 0x08 : 0x00);  // blink on or off
      } else {
        pc.InPort(io_port::kInputStatus);
        pc.OutPort(io_port::kAttributeController, static_cast<uint8_t>(0x20 | below(16)));
        pc.OutPort(io_port::kAttributeController, static_cast<uint8_t>(below(64)));
      }
      break;
    case 9:
      if (below(20) == 0) pc.SetVideoMode(below(3) ? 3 : kMonochromeMode);
      if (below(20) == 0) {
        pc.WriteWord(segment::kBiosData, bios_data::kColumns, below(2) ? 80 : 40);
      }
      break;
    case 12:
      pc.StoreCharacters(segment::kColourText, below(8) ? offset % 0x1000 : offset, block,
                         static_cast<uint16_t>(below(200)), static_cast<uint8_t>(value));
      break;
    case 10:
      pc.SetCursorPosition(static_cast<uint8_t>(below(80)), static_cast<uint8_t>(below(25)));
      break;
    case 11:
      if (below(10) == 0) pc.Memory()[0xB8000 + below(4000)] = static_cast<uint8_t>(value);
      break;
    default:
      break;
  }
}

// The kept picture is the whole picture taken now, and the rows reported
// changed cover every row that differs from the picture kept before.
void ExpectKeptIsWhole(const Frame& kept, const Frame& whole, const Frame& before,
                       uint32_t changed) {
  for (unsigned row = 0; row < kScreenRows; ++row) {
    for (unsigned column = 0; column < kScreenColumns; ++column) {
      ASSERT_EQ(kept.At(column, row), whole.At(column, row)) << "cell " << column << "," << row;
      if (kept.At(column, row) != before.At(column, row)) {
        ASSERT_TRUE((changed >> row) & 1) << "row " << row << " not reported";
      }
    }
  }
  ASSERT_EQ(kept.cursorColumn, whole.cursorColumn);
  ASSERT_EQ(kept.cursorRow, whole.cursorRow);
  ASSERT_EQ(kept.cursorShape, whole.cursorShape);
}

// The kept picture against one taken whole, after random stores of every
// kind (into both buffers, across row and segment ends), colour, blink,
// mode, row length and cursor changes: a row that changed without being
// looked at again would differ. The rows reported changed cover every row
// that differs from the picture before, which is all an encoder compares.
TEST(FrameCapture, AKeptPictureIsThePictureTakenWhole) {
  std::mt19937 random(2024);
  HeadlessMachine pc;
  FrameCapturer capturer;
  Frame before;
  uint8_t block[600];
  for (uint8_t& b : block) b = static_cast<uint8_t>(random());
  bool byColourNumber = false;
  for (int step = 0; step < 3000; ++step) {
    RandomAccess(pc, random, block);
    if (Below(random, 3) != 0) continue;
    if (Below(random, 10) == 0) byColourNumber = !byColourNumber;
    const uint32_t changed = capturer.Capture(pc, byColourNumber);
    const Frame& kept = capturer.Picture();
    SCOPED_TRACE("step " + std::to_string(step));
    ASSERT_NO_FATAL_FAILURE(
        ExpectKeptIsWhole(kept, CaptureFrame(pc, byColourNumber), before, changed));
    before = kept;
  }
}

}  // namespace
}  // namespace velko
