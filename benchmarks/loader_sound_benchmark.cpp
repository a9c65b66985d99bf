// The loader with its sound on a PulseAudio null sink (a device paced by a
// clock, as real ones are), its terminal a pty:
//
// - Peak resident memory with sound, summed over the loader's processes.
// - Picture and sound together: the sink's monitor is recorded on the same
//   monotonic clock as the pty's output, and each of the sweep's 69 tones
//   is found in the recording (where the wave's period changes to the
//   tone's) and set against the moment the design gives it: the sweep
//   starts with the frame of the last landing before it (the last output
//   before the sweep's silence on the terminal) and the tones follow a tick
//   (1/18.2 s) apart, and the sweep ends 69 ticks after it began.
//
// Run through tools/with-pulse-null-sink.sh (PULSE_SERVER, PULSE_SINK);
// without a server the figures are skipped.
//
//   loader_sound_benchmark
#include <dirent.h>
#include <pulse/simple.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks/figure.h"
#include "console/pc_hardware.h"
#include "loader/loader_program.h"
#include "platform/headless/headless_machine.h"
#include "tests/support/pty_harness.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/vterm_screen.h"

namespace {

using Clock = std::chrono::steady_clock;
using velko::bench::PrintFigure;
using velko::bench::PrintSkipped;
using velko::e2e::Milliseconds;
using velko::e2e::PtyHarness;
using velko::e2e::PtyOptions;

constexpr uint32_t kRate = 48000;
// The intro's tick: 1/18.2 s, as its tones count it.
constexpr double kTickSeconds = 1 / 18.2;
// Samples a read of the monitor takes: 2 ms.
constexpr size_t kReadSamples = kRate / 500;

double Seconds(Clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// The sink's monitor, read on a thread of its own until Stop(). Sample k
// reached the sink at Origin() + k / rate: the earliest that the reads'
// timing allows (each read ends at least as late as its last sample came).
class MonitorRecorder {
 public:
  explicit MonitorRecorder(const std::string& source) {
    const pa_sample_spec samples{PA_SAMPLE_FLOAT32LE, kRate, 1};
    const pa_buffer_attr buffer{static_cast<uint32_t>(-1), 0, 0, 0,
                                static_cast<uint32_t>(kReadSamples * sizeof(float))};
    int error = 0;
    stream_ = pa_simple_new(nullptr, "velko-bench", PA_STREAM_RECORD, source.c_str(), "monitor",
                            &samples, nullptr, &buffer, &error);
    if (stream_ != nullptr) thread_ = std::thread([this] { Read(); });
  }
  ~MonitorRecorder() {
    Stop();
    if (stream_ != nullptr) pa_simple_free(stream_);
  }
  bool Ok() const { return stream_ != nullptr; }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  const std::vector<float>& Samples() const { return samples_; }
  double Origin() const { return origin_; }

 private:
  void Read() {
    float block[kReadSamples];
    int error = 0;
    while (!stop_ && pa_simple_read(stream_, block, sizeof block, &error) == 0) {
      const double now = Seconds(Clock::now());
      samples_.insert(samples_.end(), block, block + kReadSamples);
      origin_ = std::min(origin_, now - double(samples_.size()) / kRate);
    }
  }

  pa_simple* stream_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::vector<float> samples_;
  double origin_ = 1e300;
};

// A file of /proc, read whole; empty once the process is gone.
std::string ProcFile(pid_t pid, const char* name) {
  std::string text;
  FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/" + name).c_str(), "r");
  if (file == nullptr) return text;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  return text;
}

long ProcessPeakKiB(pid_t pid) {
  const std::string status = ProcFile(pid, "status");
  const size_t at = status.find("VmHWM:");
  return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

// The peaks of a process and of every process under it, summed. Only the
// process's own files are read (its threads' lists of children), so that the
// pty's output is never left unread for long while this looks.
long TreePeakKiB(pid_t root) {
  long sum = ProcessPeakKiB(root);
  DIR* tasks = opendir(("/proc/" + std::to_string(root) + "/task").c_str());
  if (tasks == nullptr) return sum;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const std::string children =
        ProcFile(root, (std::string("task/") + entry->d_name + "/children").c_str());
    size_t at = 0;
    while (at < children.size()) {
      const pid_t child = static_cast<pid_t>(std::atol(children.c_str() + at));
      if (child > 0) sum += TreePeakKiB(child);
      at = children.find(' ', at);
      if (at == std::string::npos) break;
      ++at;
    }
  }
  closedir(tasks);
  return sum;
}

std::vector<double> RisingCrossings(const std::vector<float>& samples) {
  std::vector<double> crossings;
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      crossings.push_back(double(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]));
    }
  }
  return crossings;
}

// Where (in samples) the wave goes over from period before to period after,
// near expected: the crossing that splits those around it best into a run
// at the one period and a run at the other (least squares, each side's
// crossings against its own period; over many periods even a 0.1-sample
// difference of period adds up).
double SpreadAgainst(const std::vector<double>& crossings, size_t from, size_t to, double period) {
  double sum = 0;
  double squares = 0;
  for (size_t j = from; j < to; ++j) {
    const double residual = crossings[j] - double(j) * period;
    sum += residual;
    squares += residual * residual;
  }
  const double count = double(to - from);
  return count > 0 ? squares - sum * sum / count : 0;
}

double PeriodChange(const std::vector<double>& crossings, double expected, double before,
                    double after) {
  const double window = kTickSeconds * kRate / 3;
  size_t first =
      std::lower_bound(crossings.begin(), crossings.end(), expected - window) - crossings.begin();
  size_t last =
      std::lower_bound(crossings.begin(), crossings.end(), expected + window) - crossings.begin();
  if (first == 0) first = 1;
  if (first + 4 >= last) return expected;
  size_t bestSplit = first + 2;
  double bestSpread = -1;
  for (size_t split = first + 2; split + 2 < last; ++split) {
    const double spread = SpreadAgainst(crossings, first, split, before) +
                          SpreadAgainst(crossings, split, last, after);
    if (bestSpread < 0 || spread < bestSpread) {
      bestSpread = spread;
      bestSplit = split;
    }
  }
  // Within the period that holds the change the phase runs on: from the
  // crossing before it at the old rate, then at the new one, one whole
  // period to the crossing after it.
  const double from = crossings[bestSplit - 1];
  const double to = crossings[bestSplit];
  const double change = (1 - to / after + from / before) / (1 / before - 1 / after);
  return std::clamp(change, from, to);
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * (values.size() - 1) + 0.5)];
}

}  // namespace

int main() {
  const char* sink = std::getenv("PULSE_SINK");
  if (std::getenv("PULSE_SERVER") == nullptr || sink == nullptr) {
    const char* why = "no PulseAudio server (run through tools/with-pulse-null-sink.sh)";
    for (const char* key : {"loader.sound_peak_rss_kib", "loader.sound_peak_rss_ratio",
                            "sound.first_sample_offset_max_ms", "sound.sweep_end_offset_ms"}) {
      PrintSkipped(key, why);
    }
    return 0;
  }
  velko::HeadlessMachine headless;
  velko::RunHeadless(headless, [&] { velko::RunLoader(headless); });
  std::vector<double> periods;  // in samples, of each tone of the sweep
  for (const auto& change : headless.ToneLog()) {
    if (change.sounding) periods.push_back(kRate * double(change.divisor) / velko::kTimerClockHz);
  }

  const velko::test::ScratchDirectory directory("loader-sound");
  MonitorRecorder recorder(std::string(sink) + ".monitor");
  if (!recorder.Ok()) {
    std::printf("the sink's monitor cannot be recorded\n");
    return 1;
  }
  PtyOptions options;
  options.argv = {LOADER_PATH};
  options.env = {"TERM=xterm-256color", "COLORTERM=truecolor"};
  options.workingDirectory = directory.String();
  long peakKiB = 0;
  std::optional<velko::e2e::ExitStatus> status;
  PtyHarness pty(options);
  {
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (!status && Clock::now() < until) {
      peakKiB = std::max(peakKiB, TreePeakKiB(pty.Pid()));
      status = pty.WaitForExit(Milliseconds(100));
    }
  }
  pty.Pump(Milliseconds(300));  // the last of the sound through the server
  recorder.Stop();
  if (!status || status->signalled || status->code != 0) {
    std::printf("the intro did not end as expected\n");
    return 1;
  }
  std::printf("loader with sound: peak resident memory %ld KiB\n", peakKiB);
  PrintFigure("loader.sound_peak_rss_kib", static_cast<double>(peakKiB));

  // The frames: the bounce's first, and the last before the sweep.
  velko::test::VtermScreen screen(80, 25);
  const auto& arrivals = pty.Arrivals();
  size_t at = 0;
  double bounceFrame = 0;
  double sweepFrame = 0;
  double previous = 0;
  for (const PtyHarness::Arrival& arrival : arrivals) {
    screen.Feed(std::string_view(pty.Output()).substr(at, arrival.end - at));
    at = arrival.end;
    const double time = Seconds(arrival.at);
    std::string row;
    for (int column = 0; column < 80; ++column) {
      const uint32_t c = screen.CodePoint(column, 22);
      row += c > 0 && c < 0x80 ? static_cast<char>(c) : ' ';
    }
    // The sweep draws nothing: the frame before its seconds of quiet (which
    // the bounce's first frame may end).
    if (time - previous > 3.0) sweepFrame = previous;
    if (row.find("Coded by Quo of VELKO") != std::string::npos) {
      bounceFrame = time;
      break;
    }
    previous = time;
  }
  const std::vector<float>& samples = recorder.Samples();
  size_t soundBegin = 0;
  while (soundBegin < samples.size() && std::fabs(samples[soundBegin]) < 0.01f) ++soundBegin;
  size_t soundEnd = samples.size();
  while (soundEnd > soundBegin && std::fabs(samples[soundEnd - 1]) < 0.01f) --soundEnd;
  if (bounceFrame == 0 || sweepFrame == 0 || soundBegin >= soundEnd || periods.size() != 69) {
    std::printf("no sweep found (frames %s, sound %s)\n",
                bounceFrame && sweepFrame ? "found" : "missing",
                soundBegin < soundEnd ? "found" : "missing");
    return 1;
  }
  std::printf("sweep on the terminal: %.2f ms between its frames (%.2f designed)\n",
              (bounceFrame - sweepFrame) * 1000, 69 * kTickSeconds * 1000);
  const std::vector<double> crossings = RisingCrossings(samples);
  std::vector<double> offsets;  // ms, each tone's first sample after its moment
  for (size_t i = 0; i < periods.size(); ++i) {
    const double designed = sweepFrame + i * kTickSeconds;
    double first = double(soundBegin);
    if (i > 0) {
      const double expected = soundBegin + i * kTickSeconds * kRate;
      first = PeriodChange(crossings, expected, periods[i - 1], periods[i]);
    }
    offsets.push_back((recorder.Origin() + first / kRate - designed) * 1000);
  }
  if (std::getenv("VELKO_BENCH_DETAIL") != nullptr) {
    for (size_t i = 0; i < offsets.size(); ++i) std::printf("tone %zu: %.2f ms\n", i, offsets[i]);
    for (size_t i = 1; i < arrivals.size(); ++i) {
      const double time = Seconds(arrivals[i].at);
      if (time < sweepFrame - 0.2 || time > bounceFrame + 0.1) continue;
      std::printf("arrival %.3f ms after the sweep's frame, %zu bytes:", (time - sweepFrame) * 1000,
                  arrivals[i].end - arrivals[i - 1].end);
      for (size_t b = arrivals[i - 1].end; b < arrivals[i].end && b < arrivals[i - 1].end + 24; ++b)
        std::printf(" %02x", static_cast<unsigned char>(pty.Output()[b]));
      std::printf("\n");
    }
  }
  // The sweep's end against its designed moment (the bounce's first frame
  // can come up to a frame interval later).
  const double endOffset =
      (recorder.Origin() + double(soundEnd) / kRate - (sweepFrame + 69 * kTickSeconds)) * 1000;
  std::printf(
      "tone's first sample at the sink after its frame: min %.2f ms, median %.2f, max %.2f"
      " (69 tones); the sweep's end %.2f ms after its moment\n",
      *std::min_element(offsets.begin(), offsets.end()), Percentile(offsets, 0.5),
      *std::max_element(offsets.begin(), offsets.end()), endOffset);
  double worst = 0;
  for (double offset : offsets) worst = std::max(worst, std::fabs(offset));
  PrintFigure("sound.first_sample_offset_max_ms", worst);
  PrintFigure("sound.sweep_end_offset_ms", std::fabs(endOffset));
  return 0;
}
