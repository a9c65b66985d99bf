// The PC speaker as a band-limited square wave: the timer's divisor gives the
// frequency, the gate switches it. polyBLEP smooths each edge so that high
// tones do not alias into a buzz.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velko {

// The tone that timer channel 2 makes with a divisor (0 stands for 65536).
double SpeakerFrequency(uint16_t divisor);

class SquareWave {
 public:
  // About -12 dBFS, loud enough to hear and far from clipping.
  static constexpr float kDefaultAmplitude = 0.25f;

  explicit SquareWave(uint32_t sampleRate, float amplitude = kDefaultAmplitude);

  // 0 stops the tone. The phase carries on across changes.
  void SetFrequency(double hertz);
  double Frequency() const { return frequency_; }
  void Render(float* out, size_t count);

 private:
  double sampleRate_;
  float amplitude_;
  double frequency_ = 0;
  double phase_ = 0;  // 0 to 1 over one period
};

}  // namespace velko
