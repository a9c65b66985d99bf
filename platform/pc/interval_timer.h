// The programmable interval timer (8253/8254) and the speaker gate.
//
// Three channels count down from a 16-bit divisor at 1,193,181 Hz; a divisor
// of 0 counts 65536. Channel 0 raises IRQ 0 (interrupt 08h) at the end of
// every count: 18.2 times a second with the BIOS's divisor 0. Channel 2 makes
// the speaker's square wave, 1193181 / divisor hertz. A command byte on port
// 0x43 names the channel in bits 7-6; the programs always select "low byte,
// then high byte", so after a command the next write to the channel's port
// (0x40-0x42) is the low byte and the one after it the high byte.
//
// Port 0x61 (the keyboard controller's port B): bit 0 gates channel 2, bit 1
// connects its output to the speaker; the speaker sounds with both set.
#pragma once

#include <array>
#include <cstdint>

namespace velko {

class IntervalTimer {
 public:
  static bool Handles(uint16_t port);
  // Only port 0x61 reads back; the counters are never read here.
  uint8_t In(uint16_t port) const;
  // Returns whether what the speaker plays changed: it started or stopped,
  // or a new divisor took effect while it sounds.
  bool Out(uint16_t port, uint8_t value);

  bool SpeakerSounding() const;
  uint16_t SpeakerDivisor() const { return divisor_[2]; }
  uint16_t SystemTimerDivisor() const { return divisor_[0]; }

  // The number of channel 0 counts that ended between the previous call and
  // nowMicroseconds (the first call only starts the count). After a long
  // sleep at most a second's worth is returned.
  uint64_t SystemTicksUntil(uint64_t nowMicroseconds);

 private:
  bool SpeakerChanged();

  std::array<uint16_t, 3> divisor_{};
  std::array<bool, 3> expectsHighByte_{};
  uint8_t portB_ = 0;
  bool heardSounding_ = false;
  uint16_t heardDivisor_ = 0;
  bool counting_ = false;
  uint64_t lastMicroseconds_ = 0;
  static constexpr uint64_t kMicrosecondsPerSecond = 1000000;
  // How far channel 0's current count has gone, in millionths of an input
  // clock (input clocks times microseconds per second).
  uint64_t phase_ = 0;
};

}  // namespace velko
