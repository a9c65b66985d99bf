// The device sink on a real device without sound hardware: ALSA's file
// plugin in front of its null device, which each test makes the default,
// so that what ALSA was given to play can be read back.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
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

// ALSA's default device, for this process, records what it is given into
// a file of the scratch directory; ALSA's own, not a sound server.
std::filesystem::path RecordingDefaultDevice(const test::ScratchDirectory& scratch) {
  const std::filesystem::path recording = scratch / "played.raw";
  std::ofstream(scratch / "asound.conf")
      << "pcm.!default { type file; slave.pcm { type null }; file \"" << recording.string()
      << "\"; format \"raw\" }\n";
  setenv("ALSA_CONFIG_PATH", (scratch / "asound.conf").c_str(), 1);
  unsetenv("PULSE_SERVER");
  unsetenv("XDG_RUNTIME_DIR");
  return recording;
}

// The samples ALSA was handed (the sink plays 32-bit float mono at 48 kHz).
std::vector<float> Samples(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / sizeof(float));
  for (size_t i = 0; i < samples.size(); ++i) {
    __builtin_memcpy(&samples[i], bytes.data() + i * sizeof(float), sizeof(float));
  }
  return samples;
}

// Waits, a bounded time, for the sink to have opened its device (it opens
// with the first tone, on its own thread).
bool AwaitDevice(const AudioSink& sink) {
  for (int i = 0; i < 200 && !sink.HasDevice(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return sink.HasDevice();
}

// A 440 Hz tone reaches ALSA at its pitch: over the samples that sound (a
// device that falls behind may leave gaps of silence, which are not
// counted), one rising zero crossing every 109 samples at 48 kHz. Nothing
// of ALSA or the sink reaches the standard streams.
TEST(SoundDevice, ATonesPitchReachesTheDefaultDeviceAndNothingIsPrinted) {
  const test::ScratchDirectory scratch("sound");
  const std::filesystem::path recording = RecordingDefaultDevice(scratch);
  test_support::CapturedStandardStreams captured;
  bool hadDevice = false;
  {
    std::unique_ptr<AudioSink> sink = OpenDefaultAudioSink();
    const uint64_t start = NowMicroseconds() + 300000;  // once the device has opened
    sink->SetTone(start, 440.0);
    sink->SetTone(start + 300000, 0.0);
    hadDevice = AwaitDevice(*sink);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_TRUE(sink->Close());
  }
  const std::string printed = captured.Finish();
  if (!hadDevice) GTEST_SKIP() << "ALSA's file and null devices are not available here";
  EXPECT_EQ(printed, "");

  const std::vector<float> samples = Samples(recording);
  size_t sounding = 0;
  size_t rising = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i] == 0.0f) continue;
    ++sounding;
    rising += samples[i - 1] < 0.0f && samples[i] > 0.0f;
  }
  ASSERT_GE(rising, 44u) << "less than a tenth of a second of the tone was played";
  const double hertz = static_cast<double>(rising) * 48000.0 / static_cast<double>(sounding);
  EXPECT_NEAR(hertz, 440.0, 440.0 * 0.03);
}

// More changes than the sink's hand-over holds, while the device plays: the
// program never waits for the audio, the sink ends within its bound, and
// nothing is printed.
TEST(SoundDevice, ABurstOfChangesWhilePlayingNeverWaitsAndPrintsNothing) {
  const test::ScratchDirectory scratch("sound-burst");
  RecordingDefaultDevice(scratch);
  test_support::CapturedStandardStreams captured;
  bool hadDevice = false;
  {
    std::unique_ptr<AudioSink> sink = OpenDefaultAudioSink();
    sink->SetTone(0, 440.0);
    hadDevice = AwaitDevice(*sink);
    for (uint64_t i = 0; i < 3000; ++i) sink->SetTone(i * 100, i % 2 ? 0.0 : 440.0 + i);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sink->SetTone(400000, 0.0);
    // The tail of silence passes and the stream stops; a tone starts it again.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    sink->SetTone(1000000, 440.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sink->SetTone(1100000, 0.0);
    EXPECT_TRUE(sink->Close());
  }
  const std::string printed = captured.Finish();
  if (!hadDevice) GTEST_SKIP() << "ALSA's file and null devices are not available here";
  EXPECT_EQ(printed, "");
}

}  // namespace
}  // namespace velko
