// Measuring a rendered speaker wave in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velko::test_support {

// Rising zero crossings per second, interpolated between samples.
inline double MeasureFrequency(const float* samples, size_t count, uint32_t rate) {
  std::vector<double> crossings;
  for (size_t i = 1; i < count; ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      crossings.push_back(double(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]));
    }
  }
  if (crossings.size() < 3) return 0;
  return rate * double(crossings.size() - 1) / (crossings.back() - crossings.front());
}

inline double MeasureFrequency(const std::vector<float>& samples, uint32_t rate) {
  return MeasureFrequency(samples.data(), samples.size(), rate);
}

}  // namespace velko::test_support
