// The device sink on a real (if silent) device: ALSA's null device, which
// the test's environment makes the default (ALSA_CONFIG_PATH).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/sound/audio_sink.h"
#include "tests/support/captured_streams.h"

namespace velko {
namespace {

TEST(SoundDevice, PlaysThroughTheDefaultDeviceQuietly) {
  test_support::CapturedStandardStreams captured;
  bool hadDevice = false;
  {
    std::unique_ptr<AudioSink> sink = OpenDefaultAudioSink();
    // The device opens with the first tone, on the sink's own thread.
    sink->SetTone(0, 440.0);
    for (int i = 0; i < 200 && !sink->HasDevice(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    hadDevice = sink->HasDevice();
    // More changes than the hand-over holds, while the device plays: the
    // program never waits for the audio.
    for (uint64_t i = 0; i < 3000; ++i) sink->SetTone(i * 100, i % 2 ? 0.0 : 440.0 + i);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sink->SetTone(400000, 0.0);
    // The tail of silence passes and the stream stops; a tone starts it again.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    sink->SetTone(1000000, 440.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sink->SetTone(1100000, 0.0);
  }
  const std::string printed = captured.Finish();
  if (!hadDevice) GTEST_SKIP() << "ALSA's null device is not available here";
  EXPECT_EQ(printed, "");
}

}  // namespace
}  // namespace velko
