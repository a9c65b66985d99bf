// The PortAudio sink on a real (if silent) device: ALSA's null device, which
// the test's environment makes the default (ALSA_CONFIG_PATH).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/sound/audio_sink.h"

namespace velko {
namespace {

// Everything written to standard output and error while it lives.
class CapturedStandardStreams {
 public:
  CapturedStandardStreams() {
    fflush(stdout);
    fflush(stderr);
    if (pipe(pipe_) != 0) return;
    savedOut_ = dup(1);
    savedErr_ = dup(2);
    dup2(pipe_[1], 1);
    dup2(pipe_[1], 2);
    close(pipe_[1]);
    fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
  }
  std::string Finish() {
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut_, 1);
    dup2(savedErr_, 2);
    close(savedOut_);
    close(savedErr_);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe_[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    close(pipe_[0]);
    return text;
  }

 private:
  int pipe_[2] = {-1, -1};
  int savedOut_ = -1, savedErr_ = -1;
};

TEST(SoundDevice, PlaysThroughTheDefaultDeviceQuietly) {
  CapturedStandardStreams captured;
  bool hadDevice = false;
  {
    std::unique_ptr<AudioSink> sink = OpenDefaultAudioSink();
    hadDevice = sink->HasDevice();
    // More changes than the hand-over holds, while the device plays: the
    // program never waits for the audio.
    for (uint64_t i = 0; i < 3000; ++i) sink->SetTone(i * 100, i % 2 ? 0.0 : 440.0 + i);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sink->SetTone(400000, 0.0);
  }
  const std::string printed = captured.Finish();
  if (!hadDevice) GTEST_SKIP() << "ALSA's null device is not available here";
  EXPECT_EQ(printed, "");
}

}  // namespace
}  // namespace velko
