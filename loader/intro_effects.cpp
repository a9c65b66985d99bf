/*
 * Turns the intro's movements into cursor, write, colour and tone calls on the IntroOperations it
 * is given, all driven by CountedLoop. The two flights share a pattern: an outer loop moves the
 * text, and a nested loop wipes its path after every step. Nothing is kept between calls except
 * the cycle count, which belongs to the caller.
 */
#include "loader/intro_effects.h"

#include "console/pc_hardware.h"
#include "loader/counted_loop.h"

namespace velko {
namespace {

constexpr uint16_t kSweepFirstHertz = 6000;
constexpr uint16_t kSweepLimitHertz = 200;  // never played: the last tone is 220 Hz
constexpr int16_t kSweepStepHertz = -85;

// Spaces for the blank lines of a rise: a view of the first n is n blanks.
constexpr char kSpaces[81] =
    "                                        "
    "                                        ";

std::string_view Blanks(uint8_t count) {
  // The cap keeps the view inside the 80 spaces of kSpaces.
  return std::string_view(kSpaces, count <= 80 ? count : 80);
}

// Counters are signed 16-bit so that a downward loop can pass 0; the body sees only values that
// fit a byte.
uint8_t Byte(int16_t counter) { return static_cast<uint8_t>(counter); }

}  // namespace

void SlideIn(IntroOperations& operations, uint8_t row, uint8_t targetColumn,
             std::string_view text) {
  const int16_t target = targetColumn;
  CountedLoop(1, target, 1, [&](int16_t a) {
    operations.GotoXY(Byte(a), row);
    operations.WriteText(text);
    // Stopping at target - 1 leaves the last copy standing. Target 10 takes 10 passes of 1 + 9
    // writes, 100 in all.
    CountedLoop(1, static_cast<int16_t>(target - 1), 1, [&](int16_t b) {
      operations.GotoXY(Byte(b), row);
      operations.WriteText(Blanks(1));
    });
  });
}

void RiseIn(IntroOperations& operations, uint8_t targetRow, uint8_t column, std::string_view text,
            uint8_t blankColumn, uint8_t blankLength) {
  const int16_t target = targetRow;
  const std::string_view blankLine = Blanks(blankLength);
  CountedLoop(kRiseStartRow, target, -1, [&](int16_t r) {
    operations.GotoXY(column, Byte(r));
    operations.WriteText(text);
    CountedLoop(kRiseStartRow, static_cast<int16_t>(target + 1), -1, [&](int16_t k) {
      operations.GotoXY(blankColumn, Byte(k));
      operations.WriteText(blankLine);
    });
  });
}

void SweepTone(IntroOperations& operations) {
  // After 220 the counter is 135, below the limit, so the loop ends.
  CountedLoop(kSweepFirstHertz, kSweepLimitHertz, kSweepStepHertz,
              [&](int16_t f) { operations.PlayTone(static_cast<uint16_t>(f), kOneTick); });
}

void BounceLine(IntroOperations& operations, std::string_view line, uint16_t& cycleCount) {
  auto step = [&](int16_t x) {
    operations.GotoXY(Byte(x), kBounceRow);
    operations.WriteText(line);
    operations.PlayTone(0, kBounceStepPause);
  };
  do {
    operations.SetForeground(pc_colour::kWhite);
    CountedLoop(1, kBounceTurnColumn, 1, step);
    operations.SetForeground(pc_colour::kLightBlue);
    CountedLoop(kBounceTurnColumn, 1, -1, step);
    // Tested for equality after the cycle, so the count must come in below kBounceCycles.
    ++cycleCount;
  } while (cycleCount != kBounceCycles);
}

}  // namespace velko
