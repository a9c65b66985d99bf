// The six operations the whole intro is written in. The effects and the
// scene script see only this interface, so a test can stand between them and
// the console to watch every write, tone and pause.
#pragma once

#include <cstdint>
#include <string_view>

namespace velko {

// A tone's length in hundredths of a timer tick. A tick is one period of the
// PC's system timer, 1/18.2 s; the intro plays tones of 1 and of 0.15 tick.
struct ToneDuration {
  uint16_t hundredthsOfTick = 0;
};

inline constexpr ToneDuration kOneTick{100};

class IntroOperations {
 public:
  // Every cell becomes a blank; the cursor goes to column 1, row 1.
  virtual void ClearScreen() = 0;
  // Later writes use this foreground colour (0-15) on black.
  virtual void SetForeground(uint8_t colour) = 0;
  // The next write starts at that cell (1-based, column first).
  virtual void GotoXY(uint8_t column, uint8_t row) = 0;
  // CP437 bytes into consecutive cells of the cursor's row, in the current
  // colour; the cursor moves one column per byte.
  virtual void WriteText(std::string_view cp437) = 0;
  // The speaker sounds at hertz (0: stays silent) for the duration; returns
  // once the tone has ended.
  virtual void PlayTone(uint16_t hertz, ToneDuration duration) = 0;
  virtual void PauseSeconds(uint32_t seconds) = 0;

 protected:
  // Never deleted through this interface: implementations live on the stack.
  ~IntroOperations() = default;
};

}  // namespace velko
