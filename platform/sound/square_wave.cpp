#include "platform/sound/square_wave.h"

#include "console/machine.h"

namespace velko {
namespace {

// Polynomial correction of a unit step at phase 0, spread over one sample on
// each side (t is the phase, dt the phase step per sample).
double PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

double SpeakerFrequency(uint16_t divisor) {
  return static_cast<double>(kTimerClockHz) / (divisor == 0 ? 65536.0 : divisor);
}

SquareWave::SquareWave(uint32_t sampleRate, float amplitude)
    : sampleRate_(sampleRate), amplitude_(amplitude) {}

void SquareWave::SetFrequency(double hertz) { frequency_ = hertz; }

void SquareWave::Render(float* out, size_t count) {
  const double dt = frequency_ / sampleRate_;
  if (frequency_ <= 0 || dt >= 0.5) {  // silence, or a tone above what the rate can carry
    for (size_t i = 0; i < count; ++i) out[i] = 0.0f;
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    double value = phase_ < 0.5 ? 1.0 : -1.0;
    value += PolyBlep(phase_, dt);
    double shifted = phase_ + 0.5;
    if (shifted >= 1.0) shifted -= 1.0;
    value -= PolyBlep(shifted, dt);
    out[i] = static_cast<float>(value) * amplitude_;
    phase_ += dt;
    if (phase_ >= 1.0) phase_ -= 1.0;
  }
}

}  // namespace velko
