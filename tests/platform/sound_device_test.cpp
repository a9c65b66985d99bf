// The device sink on a real device without sound hardware: ALSA's file
// plugin in front of its null device, which the test makes the default, so
// that what ALSA was given to play can be read back and measured.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/audio_sink.h"
#include "tests/support/captured_streams.h"
#include "tests/support/scratch_directory.h"

namespace velko {
namespace {

uint64_t NowMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

// The samples ALSA was handed (the sink plays 32-bit float mono).
std::vector<float> Samples(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / sizeof(float));
  for (size_t i = 0; i < samples.size(); ++i) {
    __builtin_memcpy(&samples[i], bytes.data() + i * sizeof(float), sizeof(float));
  }
  return samples;
}

// A 440 Hz tone, a burst of more changes than the sink's hand-over holds,
// and silence: ALSA is given the tone at its pitch (its rising zero
// crossings counted over the tone's samples at 48 kHz), and nothing of ALSA
// or the sink reaches the standard streams.
TEST(SoundDevice, PlaysATonesPitchThroughTheDefaultDeviceAndPrintsNothing) {
  const test::ScratchDirectory scratch("sound");
  const std::filesystem::path recording = scratch / "played.raw";
  std::ofstream(scratch / "asound.conf")
      << "pcm.!default { type file; slave.pcm { type null }; file \"" << recording.string()
      << "\"; format \"raw\" }\n";
  setenv("ALSA_CONFIG_PATH", (scratch / "asound.conf").c_str(), 1);
  unsetenv("PULSE_SERVER");  // ALSA's default, not a sound server
  unsetenv("XDG_RUNTIME_DIR");

  test_support::CapturedStandardStreams captured;
  bool hadDevice = false;
  constexpr uint64_t kToneMicroseconds = 300000;
  {
    std::unique_ptr<AudioSink> sink = OpenDefaultAudioSink();
    // The device opens with the first tone, on the sink's own thread; the
    // tone starts once it has had time to.
    const uint64_t start = NowMicroseconds() + 300000;
    sink->SetTone(start, 440.0);
    sink->SetTone(start + kToneMicroseconds, 0.0);
    for (int i = 0; i < 200 && !sink->HasDevice(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    hadDevice = sink->HasDevice();
    while (NowMicroseconds() < start) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::microseconds(kToneMicroseconds + 100000));
    for (uint64_t i = 0; i < 3000; ++i) {
      sink->SetTone(start + 500000 + i * 10, i % 2 ? 0.0 : 440.0 + static_cast<double>(i));
    }
    sink->SetTone(start + 600000, 0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(sink->Close());
  }
  const std::string printed = captured.Finish();
  if (!hadDevice) GTEST_SKIP() << "ALSA's file and null devices are not available here";
  EXPECT_EQ(printed, "");

  const std::vector<float> samples = Samples(recording);
  size_t first = 0;
  while (first < samples.size() && samples[first] == 0.0f) ++first;
  constexpr size_t kToneSamples = 48000 * kToneMicroseconds / 1000000;  // 14,400
  size_t last = first;
  while (last < samples.size() && last < first + kToneSamples && samples[last] != 0.0f) ++last;
  ASSERT_GE(last - first, kToneSamples / 3) << "too little of the tone was played";
  // Over the tone's middle, away from its edges.
  const size_t from = first + 480;
  const size_t to = last - 480;
  size_t rising = 0;
  for (size_t i = from + 1; i < to; ++i) rising += samples[i - 1] < 0.0f && samples[i] >= 0.0f;
  const double hertz = static_cast<double>(rising) * 48000.0 / static_cast<double>(to - from);
  EXPECT_NEAR(hertz, 440.0, 440.0 * 0.01);
}

}  // namespace
}  // namespace velko
