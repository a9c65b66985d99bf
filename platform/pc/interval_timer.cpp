#include "platform/pc/interval_timer.h"

#include "console/machine.h"

namespace velko {

bool IntervalTimer::Handles(uint16_t port) {
  return (port >= io_port::kTimerChannel0 && port <= io_port::kTimerCommand) ||
         port == io_port::kSpeakerControl;
}

uint8_t IntervalTimer::In(uint16_t port) const {
  return port == io_port::kSpeakerControl ? portB_ : 0xFF;
}

bool IntervalTimer::Out(uint16_t port, uint8_t value) {
  if (port == io_port::kSpeakerControl) {
    portB_ = value;
    return SpeakerChanged();
  }
  if (port == io_port::kTimerCommand) {
    const unsigned channel = value >> 6;  // 3 is the 8254's read-back command
    if (channel < 3) expectsHighByte_[channel] = false;
    return false;
  }
  const unsigned channel = port - io_port::kTimerChannel0;
  uint16_t& divisor = divisor_[channel];
  const bool highByte = expectsHighByte_[channel];
  expectsHighByte_[channel] = !highByte;
  if (!highByte) {
    divisor = static_cast<uint16_t>((divisor & 0xFF00) | value);
    return false;
  }
  divisor = static_cast<uint16_t>((divisor & 0x00FF) | (value << 8));
  return channel == 2 && SpeakerChanged();
}

bool IntervalTimer::SpeakerSounding() const {
  return (portB_ & speaker_control::kOn) == speaker_control::kOn;
}

bool IntervalTimer::SpeakerChanged() {
  const bool sounding = SpeakerSounding();
  const uint16_t divisor = divisor_[2];
  if (sounding == heardSounding_ && (!sounding || divisor == heardDivisor_)) return false;
  heardSounding_ = sounding;
  heardDivisor_ = divisor;
  return true;
}

uint64_t IntervalTimer::SystemTicksUntil(uint64_t nowMicroseconds) {
  if (!counting_) {
    counting_ = true;
    lastMicroseconds_ = nowMicroseconds;
    return 0;
  }
  if (nowMicroseconds <= lastMicroseconds_) return 0;
  // Past the second's worth returned at most, a longer sleep changes
  // nothing but the phase; bounding it keeps the product below from
  // overflowing.
  constexpr uint64_t kLongestStep = 2 * kMicrosecondsPerSecond;
  const uint64_t elapsed = nowMicroseconds - lastMicroseconds_;
  lastMicroseconds_ = nowMicroseconds;
  const uint64_t divisor = divisor_[0] == 0 ? 65536 : divisor_[0];
  // Counted in millionths of an input clock, so that no part of one is lost
  // between calls however short they are apart.
  phase_ += (elapsed < kLongestStep ? elapsed : kLongestStep) * kTimerClockHz;
  const uint64_t count = divisor * kMicrosecondsPerSecond;
  if (phase_ < count) return 0;  // most calls, which come well within a count
  const uint64_t ticks = phase_ / count;
  phase_ %= count;
  const uint64_t limit = kTimerClockHz / divisor + 1;
  return ticks > limit ? limit : ticks;
}

}  // namespace velko
