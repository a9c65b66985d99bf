// Frames of continuous work are taken only between whole operations of the
// program, so every frame is a picture the program really had. A live PC
// that takes every chance of a frame the platform gives it (each is due at
// once) plays the intro's bounce, and each frame's bouncing row must be one
// of the bounce's designed pictures: the line whole at one of its columns,
// in the colour of its way, or nothing yet; never a line half written over
// the one before ("Codd by Quo", "VELLKO").
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/runtime.h"
#include "loader/console_intro_operations.h"
#include "loader/intro_effects.h"
#include "loader/intro_scene.h"
#include "platform/common/live_pc.h"
#include "platform/terminal/frame_capture.h"

namespace velko {
namespace {

// What a row shows: per cell its glyph (from 0x80 up in hex) and its
// foreground colour as a letter from 'a' (colour 0), a blank glyph (space,
// NUL or 0xFF) as '.' whatever its colour; the background is black
// throughout the intro.
std::string Shown(const Frame& frame, unsigned row) {
  std::string shown;
  for (unsigned column = 0; column < kScreenColumns; ++column) {
    const CellLook& look = frame.At(column, row);
    const bool blank = look.character == ' ' || look.character == 0 || look.character == 0xFF;
    if (blank) {
      shown += '.';
      continue;
    }
    char cell[16];
    std::snprintf(cell, sizeof cell, look.character < 0x80 ? "%c" : "<%02X>", look.character);
    shown += cell;
    shown += static_cast<char>('a' + look.foreground);
  }
  return shown;
}

// The row with the line written at 1-based column in colour, alone.
std::string Designed(unsigned column, uint8_t colour) {
  Frame frame;
  for (unsigned i = 0; i < intro_text::kBouncingLine.size(); ++i) {
    CellLook& look = frame.At(column - 1 + i, 0);
    look.character = static_cast<uint8_t>(intro_text::kBouncingLine[i]);
    look.foreground = colour;
  }
  return Shown(frame, 0);
}

// Every chance the live PC's frame path gives is taken: a frame is always
// due, and each is the emulated PC's picture at that moment.
class EveryFramePc : public LivePc {
 public:
  std::vector<Frame> frames;

  [[noreturn]] void Terminate(uint8_t, const char*) override { std::abort(); }

 protected:
  void Render() override {
    lastRender_ = 0;  // the next chance is due too
    frames.push_back(CaptureFrame(*this, true));
  }
  bool Backlogged(uint64_t) const override { return false; }
  bool PushBacklog(uint64_t) override { return true; }
  void PollInput() override { lastInputPoll_ = Now(); }
  void WaitOnce(std::optional<uint64_t> deadline) override {
    const uint64_t now = Now();
    OfferFrame(now, FrameMoment::kProgramWaits, WaitLength(now, deadline));
    PollUntil(nullptr, 0, Now(), deadline);
    lastInputPoll_ = Now();
    ServiceTimer(lastInputPoll_);
  }
};

TEST(FramePath, EveryFrameOfTheBounceIsADesignedPicture) {
  std::set<std::string> designed = {Shown(Frame{}, 0)};  // before the first step
  for (unsigned column = 1; column <= kBounceTurnColumn; ++column) {
    designed.insert(Designed(column, pc_colour::kWhite));
    designed.insert(Designed(column, pc_colour::kLightBlue));
  }
  EveryFramePc pc;
  Runtime runtime(pc);
  Console console(pc, runtime);
  ConsoleIntroOperations operations(console);
  operations.ClearScreen();
  // The last of the intro's cycles: one there and back.
  uint16_t cycleCount = kBounceCycles - 1;
  BounceLine(operations, intro_text::kBouncingLine, cycleCount);

  std::set<std::string> seen;
  for (size_t i = 0; i < pc.frames.size(); ++i) {
    const std::string shown = Shown(pc.frames[i], kBounceRow - 1);
    ASSERT_TRUE(designed.count(shown)) << "frame " << i << " shows a picture never designed:\n"
                                       << shown;
    seen.insert(shown);
  }
  // Every step of the way was shown too (each waits its silent tone).
  EXPECT_EQ(seen, designed);
}

}  // namespace
}  // namespace velko
