/*
 * Runs the pause prompt against a machine with a virtual clock and compares what stands on the
 * screen, and when, with frames worked out independently. The prompt draws a frame, waits, and
 * then looks for a key; the machine takes a picture of the bottom row at the start of each wait
 * and holds queued keys back until a set time. The tests therefore queue their keys first, call
 * Run, and read the pictures afterwards. Some replace the default frames or the window before they
 * run.
 */
#include "appgen/toolkit/animated_prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appgen/toolkit/pipe_code_writer.h"
#include "platform/headless/headless_machine.h"

namespace velko {
namespace {

// Keys that arrive at a time on the virtual clock, and a picture of the
// bottom row taken whenever the program starts to wait.
class PromptMachine : public HeadlessMachine {
 public:
  struct Picture {
    uint64_t at;
    std::string characters;
    std::vector<uint8_t> attributes;
  };
  uint64_t keysFrom = 0;
  std::vector<Picture> pictures;

  // Hides keys that are already queued until the clock reaches keysFrom, so a test can press them
  // before the prompt starts. The default of 0 shows them at once.
  bool KeyAvailable() override { return Now() >= keysFrom && HeadlessMachine::KeyAvailable(); }
  // The picture is taken before the clock moves, so its time is the moment the frame was ready,
  // and there is one picture for each wait.
  void Delay(uint32_t microseconds) override {
    Picture picture{Now(), RowBytes(24), {}};
    for (uint8_t column = 0; column < 80; ++column)
      picture.attributes.push_back(Attribute(column, 24));
    pictures.push_back(picture);
    HeadlessMachine::Delay(microseconds);
  }
};

class PromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device.StartAnsiDevice();
    StartPromptFrames(frames);
    console.SetTextAttr(0x20);  // black on green
  }
  HeadlessOutcome Run() {
    return RunHeadless(machine, [&] { PausePrompt(console, device, frames); });
  }
  PromptMachine machine;
  Runtime runtime{machine};
  Console console{machine, runtime};
  AnsiDevice device{console};
  PromptFrames frames;
};

// The default frames as they should look: five dots, a blank, the word, a
// blank and five dots, the bright "°" between two "∙" moving over "·".
struct Look {
  std::string characters;
  std::vector<uint8_t> foregrounds;
};

Look FrameLook(char frame) {
  std::string dots;
  std::vector<uint8_t> colours;
  // Counts from 0. It stays between 1 and 3 so that both neighbours of the bright dot fall within
  // the five.
  const int star = frame == 'P' ? 1 : frame == 'Q' ? 2 : 3;  // position of the "°"
  for (int i = 0; i < 5; ++i) {
    if (i == star) {
      dots += '\xF8';
      colours.push_back(15);
    } else if (i == star - 1 || i == star + 1) {
      dots += '\xF9';
      colours.push_back(9);
    } else {
      dots += '\xFA';
      colours.push_back(1);
    }
  }
  Look look;
  look.characters = dots + " PAUSiNG " + dots;
  look.foregrounds = colours;
  look.foregrounds.push_back(colours.back());  // the blank keeps the last colour
  // Colours of the seven letters and the blank after them. With five dots and a blank before and
  // five dots after, that makes 5 + 1 + 8 + 5 = 19.
  for (uint8_t c : {14, 15, 7, 7, 7, 15, 14, 14}) look.foregrounds.push_back(c);
  look.foregrounds.insert(look.foregrounds.end(), colours.begin(), colours.end());
  return look;
}

TEST(PromptFramesTest, DefaultsAreEightFramesOfNineteenShownCharacters) {
  PromptFrames frames;
  StartPromptFrames(frames);
  EXPECT_EQ(frames.frameCount, 8);
  const PascalString& p = frames.Frame(1);
  const PascalString& q = frames.Frame(2);
  const PascalString& r = frames.Frame(3);
  EXPECT_FALSE(p == q);
  EXPECT_FALSE(q == r);
  const PascalString order[8] = {p, q, r, q, p, q, r, q};
  for (uint8_t k = 1; k <= 8; ++k) {
    EXPECT_EQ(frames.Frame(k), order[k - 1]) << int(k);
    // A frame stores 64 characters and shows 19; the other 45 are colour codes, which PipedLength
    // leaves out.
    EXPECT_EQ(frames.Frame(k).Length(), 64) << int(k);
    EXPECT_EQ(PipedLength(frames.Frame(k)), 19) << int(k);
  }
  EXPECT_EQ(frames.frames.size(), 100u);
}

TEST_F(PromptTest, FramesAppearInOrderEveryHundredMillisecondsUntilAKey) {
  // Falls within the eleventh wait, from 1000 to 1100 ms, so the prompt notices the key only when
  // that wait is over.
  machine.keysFrom = 1050000;
  machine.PressExtended(scan_code::kUp);
  const HeadlessOutcome outcome = Run();
  ASSERT_EQ(outcome.exitCode, 0);
  // Frames at 0, 100, ..., 1000 ms; the key is seen after the delay at 1100.
  ASSERT_EQ(machine.pictures.size(), 11u);
  const char order[] = "PQRQPQRQPQR";
  for (size_t k = 0; k < machine.pictures.size(); ++k) {
    const PromptMachine::Picture& picture = machine.pictures[k];
    const Look look = FrameLook(order[k]);
    EXPECT_EQ(picture.at, k * 100000u);
    // The start column is 40 - 19 div 2 = 31 counted from 1, which is index 30 here; the frame
    // ends before index 49, and the rest of the row must be blank.
    EXPECT_EQ(picture.characters.substr(30, 19), look.characters) << k;
    EXPECT_EQ(picture.characters.substr(0, 30), std::string(30, ' ')) << k;
    EXPECT_EQ(picture.characters.substr(49), std::string(31, ' ')) << k;
    for (size_t i = 0; i < 19; ++i) {
      EXPECT_EQ(picture.attributes[30 + i], 0x20 | look.foregrounds[i]) << k << " " << i;
    }
  }
  EXPECT_EQ(machine.Now(), 1100000u);
  EXPECT_EQ(machine.PendingKeys(), 0u);
  EXPECT_FALSE(console.KeyWaiting()) << "the scan code was consumed too";
  EXPECT_EQ(console.TextAttr(), 0x27) << "foreground 7, background kept";
}

TEST_F(PromptTest, ASingleFrameIsRewrittenEveryFrameTime) {
  frames.Frame(1) = PascalString("|12Hello |14there");
  frames.frameCount = 1;
  // Lies between the ends of the second and third waits, at 200 and 300 ms, hence three pictures.
  machine.keysFrom = 250000;
  machine.PressKey('x');
  machine.PressKey('y');
  Run();
  ASSERT_EQ(machine.pictures.size(), 3u);
  for (const PromptMachine::Picture& picture : machine.pictures) {
    EXPECT_EQ(picture.characters.substr(34, 11), "Hello there");  // 40 - 11 div 2 = 35
  }
  EXPECT_EQ(machine.PendingKeys(), 1u) << "one key, an ordinary one, is taken";
  EXPECT_EQ(console.TextAttr(), 0x27);
}

TEST_F(PromptTest, AFrameTooLongToCentreIsWrittenWhereTheCursorStands) {
  // For 80 characters the start column would be 40 - 80 div 2 = 0, which does not exist, so the
  // text goes to the cursor's row: 3 counted from 1, index 2 below.
  frames.Frame(1) = PascalString(std::string(80, 'w'));
  frames.frameCount = 1;
  console.GotoXY(1, 3);
  machine.PressKey(' ');
  Run();
  EXPECT_EQ(machine.RowBytes(2), std::string(80, 'w'));
  EXPECT_EQ(machine.RowBytes(24), std::string(80, ' '));
}

TEST_F(PromptTest, TheBottomRowIsTheWindowsBottom) {
  console.SetWindow(CellPosition{0, 0}, CellPosition{79, 19});
  // A key that waits from the start does not keep the first frame from being drawn.
  machine.PressKey(' ');
  Run();
  EXPECT_EQ(machine.RowBytes(19).substr(30, 19), FrameLook('P').characters);
}

}  // namespace
}  // namespace velko
