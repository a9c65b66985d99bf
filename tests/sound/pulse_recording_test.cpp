// What a user hears, recorded without sound hardware: the real loader plays
// its intro in a pty with a PulseAudio null sink as the sound device (a
// device paced by a clock, as real ones are), and the sink's monitor is
// recorded meanwhile. The sweep must be exactly the headless run's: its 69
// tones at 1193181 / divisor, a tick (1/18.2 s) each, one after the other
// without a gap and with the phase running on across every change; the rest
// of the recording exact silence. And the stream runs only around the
// sweep: none before the first tone, none again by the end of the intro.
//
// Run by `make test-sound` through tools/with-pulse-null-sink.sh, which
// starts the server and names it in PULSE_SERVER and the sink in PULSE_SINK.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "loader/loader_program.h"
#include "platform/headless/headless_machine.h"
#include "tests/dos/tone_measure.h"
#include "tests/support/pty_harness.h"

namespace velko {
namespace {

constexpr uint32_t kRate = 48000;
constexpr double kSamplesPerTick = kRate * 65536.0 / kTimerClockHz;  // 2637.4

// parec writing the sink's monitor into a file, from start to Stop().
class Recorder {
 public:
  Recorder(const std::string& sink, const std::string& path) {
    pid_ = fork();
    if (pid_ == 0) {
      FILE* out = std::fopen(path.c_str(), "wb");
      if (out == nullptr) _exit(126);
      dup2(fileno(out), 1);
      const std::string device = sink + ".monitor";
      execlp("parec", "parec", "-d", device.c_str(), "--format=float32le", "--rate=48000",
             "--channels=1", "--latency-msec=5", "--raw", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Recorder() { Stop(); }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// How many streams play into the server now. A stream that is open but
// stopped is corked: the server neither mixes it nor keeps the sink busy for
// it, so only the uncorked ones count.
int PlayingStreams() {
  FILE* list = popen("pactl list sink-inputs", "r");
  if (list == nullptr) return -1;
  int playing = 0;
  char line[512];
  while (std::fgets(line, sizeof line, list) != nullptr) {
    if (std::strstr(line, "Corked: no") != nullptr) ++playing;
  }
  pclose(list);
  return playing;
}

std::vector<float> ReadSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

// Rising zero crossings, interpolated between samples.
std::vector<double> RisingCrossings(const std::vector<float>& samples, size_t begin, size_t end) {
  std::vector<double> crossings;
  for (size_t i = begin + 1; i < end; ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      crossings.push_back(double(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]));
    }
  }
  return crossings;
}

TEST(PulseRecording, TheSweepIsExactAndTheStreamRunsOnlyAroundIt) {
  const char* sink = std::getenv("PULSE_SINK");
  if (std::getenv("PULSE_SERVER") == nullptr || sink == nullptr) {
    GTEST_SKIP() << "no PulseAudio server: run through tools/with-pulse-null-sink.sh";
  }
  HeadlessMachine headless;
  ASSERT_EQ(RunHeadless(headless, [&] { RunLoader(headless); }).end,
            HeadlessOutcome::End::kTerminated);
  std::vector<uint16_t> divisors;
  for (const HeadlessMachine::ToneChange& change : headless.ToneLog()) {
    if (change.sounding) divisors.push_back(change.divisor);
  }
  ASSERT_EQ(divisors.size(), 69u);

  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("velko-pulse-" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);
  const std::string recording = (directory / "monitor.raw").string();
  std::vector<int> streams;  // sampled every half second while the intro runs
  {
    Recorder recorder(sink, recording);
    e2e::PtyOptions options;
    options.argv = {LOADER_PATH};
    options.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
    options.workingDirectory = directory.string();
    e2e::PtyHarness pty(options);
    std::optional<e2e::ExitStatus> status;
    for (int i = 0; i < 240 && !status; ++i) {
      status = pty.WaitForExit(e2e::Milliseconds(500));
      if (!status) streams.push_back(PlayingStreams());
    }
    ASSERT_TRUE(status.has_value()) << "the intro did not end";
    EXPECT_EQ(status->code, 0);
    pty.Pump(e2e::Milliseconds(500));  // the last of the audio through the server
  }
  const std::vector<float> samples = ReadSamples(recording);
  std::filesystem::remove_all(directory);

  ASSERT_GE(streams.size(), 40u);
  EXPECT_EQ(streams.front(), 0) << "a stream before the first tone";
  EXPECT_GE(*std::max_element(streams.begin(), streams.end()), 1) << "no stream for the sweep";
  EXPECT_EQ(streams.back(), 0) << "the stream still runs in the silence after the sweep";

  // The sound: one stretch, from the first tone to the last.
  std::vector<int16_t> pcm(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    pcm[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767));
  }
  const auto sound = dosbox::FindSound(pcm, kRate / 1000, 4000);
  ASSERT_TRUE(sound.has_value()) << "nothing recorded";
  // A tick each, no gap: the sweep is 69 ticks long, to within a period at
  // each end (where the wave's first and last edges fall).
  const std::vector<double> crossings = RisingCrossings(samples, sound->begin, sound->end);
  ASSERT_GE(crossings.size(), 2u);
  const double length = crossings.back() - crossings.front();
  const double firstPeriod = kRate * divisors.front() / double(kTimerClockHz);
  const double lastPeriod = kRate * divisors.back() / double(kTimerClockHz);
  EXPECT_NEAR(length, 69 * kSamplesPerTick, firstPeriod + lastPeriod + 2);
  // Each tone's pitch over its own tick, its edges left out: whole periods
  // from the first to the last rising crossing inside. (The interpolated
  // crossings of a band-limited wave wander by a few hundredths of a sample
  // from period to period, so pitch is measured over many periods.)
  for (size_t i = 0; i < divisors.size(); ++i) {
    const double from = crossings.front() + (i + 0.15) * kSamplesPerTick;
    const double to = crossings.front() + (i + 0.85) * kSamplesPerTick;
    const auto first = std::lower_bound(crossings.begin(), crossings.end(), from);
    const auto last = std::lower_bound(crossings.begin(), crossings.end(), to) - 1;
    ASSERT_GT(last - first, 4) << "tone " << i << " has too few periods";
    const double measured = kRate * double(last - first) / (*last - *first);
    const double hertz = kTimerClockHz / static_cast<double>(divisors[i]);
    EXPECT_NEAR(measured, hertz, hertz * 0.0001) << "tone " << i;
  }
  // Phase running on: the period in which a tone changes lies between the
  // periods of the tones before and after it; a restarted phase would show
  // as a shorter one, a gap as a longer one.
  for (size_t j = 2; j + 1 < crossings.size(); ++j) {
    const double before = crossings[j - 1] - crossings[j - 2];
    const double period = crossings[j] - crossings[j - 1];
    const double after = crossings[j + 1] - crossings[j];
    ASSERT_GT(period, std::min(before, after) - 0.5) << "a short period at " << crossings[j];
    ASSERT_LT(period, std::max(before, after) + 0.5) << "a long period at " << crossings[j];
  }
  // Exact silence before and after.
  const size_t margin = static_cast<size_t>(lastPeriod) + 2;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (i + margin >= sound->begin && i < sound->end + margin) continue;
    ASSERT_LT(std::fabs(samples[i]), 1e-4f) << "sound outside the sweep at sample " << i;
  }
  std::cout << "sweep: " << divisors.size() << " tones, " << length / kRate << " s ("
            << 69 * kSamplesPerTick / kRate << " s designed); streams seen:";
  for (int s : streams) std::cout << ' ' << s;
  std::cout << "\n";
}

}  // namespace
}  // namespace velko
