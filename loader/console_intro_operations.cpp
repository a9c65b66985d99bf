#include "loader/console_intro_operations.h"

namespace velko {
namespace {

// A tick is 1/18.2 s = 10,000,000/182 us, so a hundredth of a tick is
// 100,000/182 us.
constexpr uint32_t kMicrosecondsPerHundredthTimes182 = 100000;
constexpr uint32_t kTicksPerSecondTimes10 = 182;

}  // namespace

void ConsoleIntroOperations::ClearScreen() {
  console_.CheckBreak();
  console_.ClearScreen();
}

void ConsoleIntroOperations::SetForeground(uint8_t colour) {
  console_.CheckBreak();
  console_.SetForeground(colour);
}

void ConsoleIntroOperations::GotoXY(uint8_t column, uint8_t row) {
  console_.CheckBreak();
  console_.GotoXY(column, row);
}

void ConsoleIntroOperations::WriteText(std::string_view cp437) {
  console_.CheckBreak();
  console_.Output().Write(cp437);
  // The cost of the pair. The platform gathers these short delays into one
  // sleep once they add up to a millisecond or more.
  console_.DelayMicroseconds(kWritePairMicroseconds);
}

uint32_t ConsoleIntroOperations::ToneMicroseconds(ToneDuration duration) {
  const uint32_t scaled =
      uint32_t{duration.hundredthsOfTick} * kMicrosecondsPerHundredthTimes182 + toneRemainder_;
  toneRemainder_ = scaled % kTicksPerSecondTimes10;
  return scaled / kTicksPerSecondTimes10;
}

void ConsoleIntroOperations::PlayTone(uint16_t hertz, ToneDuration duration) {
  console_.CheckBreak();
  if (hertz != 0) console_.ToneOn(hertz);
  console_.DelayMicroseconds(ToneMicroseconds(duration));
  console_.ToneOff();
}

void ConsoleIntroOperations::PauseSeconds(uint32_t seconds) {
  for (uint32_t i = 0; i < seconds; ++i) {
    console_.CheckBreak();
    console_.DelayMs(1000);
  }
}

}  // namespace velko
