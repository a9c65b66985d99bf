// The intro's operations carried out by the console services, with the
// intro's pacing: every cursor placement and write together cost a fixed
// time on the program's clock, as they did on a PC of the period, so the
// flights move at a watchable speed however fast the console is.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "loader/intro_operations.h"

namespace velko {

class ConsoleIntroOperations final : public IntroOperations {
 public:
  // What one GotoXY + WriteText pair costs. The intro performs 131,032 pairs,
  // about 6.5 s at this cost.
  static constexpr uint32_t kWritePairMicroseconds = 50;

  explicit ConsoleIntroOperations(Console& console) : console_(console) {}

  // Each operation first acts on a pending break request: the intro reads no
  // keys, so this is where Ctrl-Break ends it (exit code 255).
  void ClearScreen() override;
  void SetForeground(uint8_t colour) override;
  void GotoXY(uint8_t column, uint8_t row) override;
  void WriteText(std::string_view cp437) override;
  // ToneOn (left out for 0 Hz), a delay of the duration at 1000/18.2 ms per
  // tick, then ToneOff.
  void PlayTone(uint16_t hertz, ToneDuration duration) override;
  // A delay of 1000 ms per second.
  void PauseSeconds(uint32_t seconds) override;

 private:
  // Microseconds for a tone, with the fraction of a microsecond left over
  // carried into the next tone so that many short tones do not drift.
  uint32_t ToneMicroseconds(ToneDuration duration);

  Console& console_;
  uint32_t toneRemainder_ = 0;  // in 1/182 of a microsecond
};

}  // namespace velko
