#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/headless/headless_machine.h"
#include "platform/sound/audio_sink.h"
#include "platform/sound/square_wave.h"
#include "platform/sound/tone_player.h"
#include "tests/support/captured_streams.h"
#include "tests/support/wave_measure.h"

namespace velko {
namespace {

constexpr uint32_t kRate = 48000;

bool Silent(const float* samples, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (samples[i] != 0.0f) return false;
  }
  return true;
}

// The tones a program makes through the console, as the terminal platform
// hands them to the player: the speaker's divisor becomes the frequency.
TEST(Sound, ConsoleTonesPlayAtTheTimersFrequency) {
  struct Case {
    uint16_t hertz;
    uint16_t divisor;  // 1193181 / hertz
    double played;     // 1193181 / divisor
  };
  const Case cases[] = {
      {6000, 198, 6026.17}, {220, 5423, 220.02}, {440, 2711, 440.13}, {19, 62799, 19.0}};
  for (const Case& c : cases) {
    HeadlessMachine pc;
    Runtime runtime(pc);
    Console console(pc, runtime);
    console.ToneOn(c.hertz);
    console.DelayMs(1000);
    console.ToneOff();
    ASSERT_EQ(pc.ToneLog().size(), 2u);
    EXPECT_EQ(pc.ToneLog()[0].divisor, c.divisor);
    TonePlayer player(kRate, 0);
    for (const auto& tone : pc.ToneLog()) {
      player.Push({tone.atMicroseconds, tone.sounding ? SpeakerFrequency(tone.divisor) : 0.0});
    }
    std::vector<float> wave(kRate * 3 / 2);
    player.Render(wave.data(), wave.size(), 0);
    EXPECT_NEAR(test_support::MeasureFrequency(wave.data(), kRate, kRate), c.played,
                c.played * 0.001)
        << c.hertz;
    EXPECT_TRUE(Silent(wave.data() + kRate + 2, wave.size() - kRate - 2)) << c.hertz;
  }
}

TEST(Sound, EighteenHertzOrLessIsIgnored) {
  for (uint16_t hertz : {0, 1, 18}) {
    HeadlessMachine pc;
    Runtime runtime(pc);
    Console console(pc, runtime);
    console.ToneOn(hertz);
    EXPECT_TRUE(pc.ToneLog().empty()) << hertz;
  }
}

TEST(Sound, ChangesLandAtTheirTimeLaterByTheLatency) {
  // Origin 1 s on the program's clock, 20 ms latency; a tone from 1.050 s to
  // 1.060 s plays from sample 70 ms to sample 80 ms, rendered in small blocks
  // as a sound device asks for them.
  TonePlayer player(kRate, 20000);
  player.Push({1050000, 1000.0});
  player.Push({1060000, 0.0});
  std::vector<float> wave(kRate / 10);
  for (size_t done = 0; done < wave.size(); done += 256) {
    player.Render(wave.data() + done, std::min<size_t>(256, wave.size() - done), 1000000);
  }
  const size_t start = kRate * 70 / 1000, end = kRate * 80 / 1000;
  EXPECT_TRUE(Silent(wave.data(), start));
  EXPECT_FALSE(Silent(wave.data() + start, 10));
  EXPECT_TRUE(Silent(wave.data() + end + 2, wave.size() - end - 2));
}

TEST(Sound, ALateChangeAppliesAtOnce) {
  TonePlayer player(kRate, 0);
  std::vector<float> wave(480);
  player.Render(wave.data(), wave.size(), 0);  // 10 ms of silence
  player.Push({2000, 500.0});                  // stamped in the past
  player.Render(wave.data(), wave.size(), 0);
  EXPECT_FALSE(Silent(wave.data(), 48));
}

// A stream stopped in the silence and started again later: the time line
// starts afresh where the new stream begins, so the next tone still lands at
// its time stamp, later by the latency, and not where the old time line
// would have put it.
TEST(Sound, AStreamStartedAgainPlaysTheNextToneAtItsTime) {
  TonePlayer player(kRate, 20000);
  std::vector<float> wave(kRate / 10);
  player.Push({1000000, 1000.0});
  player.Push({1010000, 0.0});
  player.Render(wave.data(), wave.size(), 1000000);  // 100 ms from 1 s on
  player.Restart();
  // Stopped for 5 s; a tone stamped 5.030 s is handed over while it is.
  player.Push({5030000, 1000.0});
  player.Push({5040000, 0.0});
  player.Render(wave.data(), wave.size(), 5000000);
  const size_t start = kRate * 50 / 1000, end = kRate * 60 / 1000;
  EXPECT_TRUE(Silent(wave.data(), start));
  EXPECT_FALSE(Silent(wave.data() + start, 10));
  EXPECT_TRUE(Silent(wave.data() + end + 2, wave.size() - end - 2));
}

// A device that ran dry plays everything after later than the time line
// put it; told where the next sample is really heard, the time line follows,
// so the next tone still sounds at its stamp, later by the latency.
TEST(Sound, AfterTheDeviceRanDryTheNextToneKeepsItsTime) {
  TonePlayer player(kRate, 20000);
  std::vector<float> wave(kRate / 10);
  player.Render(wave.data(), wave.size(), 1000000);  // 1.0 s to 1.1 s, silent
  // The device paused 30 ms: the next sample is heard at 1.130 s.
  player.Resync(1130000);
  player.Push({1160000, 1000.0});  // heard at 1.180 s: 50 ms in
  player.Push({1170000, 0.0});
  player.Render(wave.data(), wave.size(), 0);
  const size_t start = kRate * 50 / 1000, end = kRate * 60 / 1000;
  EXPECT_TRUE(Silent(wave.data(), start));
  EXPECT_FALSE(Silent(wave.data() + start, 10));
  EXPECT_TRUE(Silent(wave.data() + end + 2, wave.size() - end - 2));
}

// The sink stops its stream after a tail of silence; silence counts only
// while no change waits, and a tone, sounding or pending, starts the count
// again.
TEST(Sound, SilenceIsCountedOnlyWithNothingWaiting) {
  TonePlayer player(kRate, 0);
  std::vector<float> wave(480);  // 10 ms a block
  player.Render(wave.data(), wave.size(), 0);
  EXPECT_EQ(player.SilentSamples(), 480u);
  player.Push({15000, 440.0});  // due in the next block but one
  player.Render(wave.data(), wave.size(), 0);
  EXPECT_EQ(player.SilentSamples(), 0u);
  player.Render(wave.data(), wave.size(), 0);
  EXPECT_EQ(player.SilentSamples(), 0u);
  player.Push({30000, 0.0});
  player.Render(wave.data(), wave.size(), 0);  // 30-40 ms: silent again
  EXPECT_EQ(player.SilentSamples(), 480u);
  player.Render(wave.data(), wave.size(), 0);
  EXPECT_EQ(player.SilentSamples(), 960u);
  EXPECT_EQ(player.RenderedUntilMicroseconds(), 50000u);
}

TEST(Sound, TheHandOverIsBounded) {
  TonePlayer player(kRate, 0);
  size_t accepted = 0;
  while (player.Push({accepted, 100.0}) && accepted < 10 * TonePlayer::kCapacity) ++accepted;
  EXPECT_EQ(accepted, TonePlayer::kCapacity - 1);
}

TEST(Sound, OpeningTheDefaultDevicePrintsNothing) {
  test_support::CapturedStandardStreams captured;
  {
    std::unique_ptr<AudioSink> sink = OpenDefaultAudioSink();
    ASSERT_NE(sink, nullptr);
    // Without a device (as on a build machine) the sink is silent; either
    // way a tone change returns at once.
    sink->SetTone(0, 440.0);
    sink->SetTone(1000, 0.0);
  }
  EXPECT_EQ(captured.Finish(), "");
}

}  // namespace
}  // namespace velko
