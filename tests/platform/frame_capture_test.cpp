#include "platform/terminal/frame_capture.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velko
