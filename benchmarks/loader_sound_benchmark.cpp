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
// - The intro's timeline at the terminal: every picture the design has (the
//   screen between two of the program's operations, from a headless run on
//   a virtual clock) against the frames that arrived on the pty, replayed
//   through libvterm. Moments are the designed pictures at least a frame
//   (16.7 ms) apart, each flight's landing, each shown bounce step and the
//   final screen among them; a moment's lateness is how long after its
//   designed time the terminal first shows it or a later picture (the
//   designed clock set on the pty's by the frame that came soonest); a
//   frame that shows a picture before its time by more than a frame is
//   early, and one that shows no designed picture at all is torn.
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
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks/figure.h"
#include "console/pc_hardware.h"
#include "loader/loader_program.h"
#include "platform/common/cp437.h"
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
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 1};
    const pa_buffer_attr buffer{static_cast<uint32_t>(-1), 0, 0, 0,
                                static_cast<uint32_t>(kReadSamples * sizeof(float))};
    int error = 0;
    stream_ = pa_simple_new(nullptr, "velko-bench", PA_STREAM_RECORD, source.c_str(), "monitor",
                            &spec, nullptr, &buffer, &error);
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

// The peaks of a process and of every process under it, summed.
long TreePeakKiB(pid_t root) {
  long sum = ProcessPeakKiB(root);
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return sum;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0 || pid == root) continue;
    const std::string text = ProcFile(pid, "stat");
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == root) {
      sum += TreePeakKiB(pid);
    }
  }
  closedir(proc);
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

// What the intro's 24 drawn rows show, as a hash: a blank glyph (space, NUL,
// 0xFF's no-break space) is a space; colours are left out.
uint64_t ShownHash(const std::vector<char32_t>& cells) {
  uint64_t hash = 1469598103934665603ull;
  for (char32_t c : cells) {
    if (c == 0 || c == 0xA0) c = ' ';
    hash = (hash ^ c) * 1099511628211ull;
  }
  return hash;
}

// The headless run's pictures: the screen after each of the program's
// operations (where the console asks for a break request) and before each
// delay, with the virtual clock's time, each kept when it differs from the
// one before.
class PictureRecorder : public velko::HeadlessMachine {
 public:
  struct Picture {
    double seconds;
    uint64_t hash;
  };
  std::vector<Picture> pictures;

  bool BreakRequested() override {
    Note();
    return HeadlessMachine::BreakRequested();
  }
  void Delay(uint32_t microseconds) override {
    Note();
    HeadlessMachine::Delay(microseconds);
  }

 private:
  void Note() {
    std::vector<char32_t> cells;
    cells.reserve(80 * 24);
    for (uint8_t row = 0; row < 24; ++row) {
      for (uint8_t column = 0; column < 80; ++column) {
        cells.push_back(velko::Cp437ToUnicode(Character(column, row)));
      }
    }
    const uint64_t hash = ShownHash(cells);
    if (!pictures.empty() && pictures.back().hash == hash) return;
    pictures.push_back({double(Now()) / 1e6, hash});
  }
};

struct Timeline {
  size_t moments = 0;
  size_t missing = 0;            // moments never shown, nor anything after them
  std::vector<double> lateness;  // ms
  size_t early = 0;
  size_t torn = 0;
  size_t frames = 0;
};

Timeline MeasureTimeline(const PtyHarness& pty,
                         const std::vector<PictureRecorder::Picture>& design) {
  constexpr double kFrame = 1 / 60.0;
  Timeline timeline;
  std::multimap<uint64_t, size_t> byHash;
  for (size_t i = 0; i < design.size(); ++i) byHash.emplace(design[i].hash, i);
  // The frames: output that follows the previous output within 0.5 ms
  // belongs to the same write.
  velko::test::VtermScreen screen(80, 25);
  struct Shown {
    double at;
    size_t picture;
  };
  std::vector<Shown> shown;
  const auto& arrivals = pty.Arrivals();
  size_t at = 0;
  size_t current = 0;
  for (size_t i = 0; i < arrivals.size(); ++i) {
    screen.Feed(std::string_view(pty.Output()).substr(at, arrivals[i].end - at));
    at = arrivals[i].end;
    if (i + 1 < arrivals.size() &&
        arrivals[i + 1].at - arrivals[i].at < std::chrono::microseconds(500)) {
      continue;
    }
    ++timeline.frames;
    std::vector<char32_t> cells;
    for (int row = 0; row < 24; ++row) {
      for (int column = 0; column < 80; ++column) cells.push_back(screen.CodePoint(column, row));
    }
    // The first designed picture at or after the one shown last.
    std::optional<size_t> found;
    const auto range = byHash.equal_range(ShownHash(cells));
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second >= current && (!found || it->second < *found)) found = it->second;
    }
    if (!found) {
      ++timeline.torn;
      continue;
    }
    current = *found;
    shown.push_back({Seconds(arrivals[i].at), current});
  }
  if (shown.empty()) return timeline;
  double offset = 1e300;  // wall time minus designed time, at the soonest frame
  for (const Shown& s : shown) offset = std::min(offset, s.at - design[s.picture].seconds);
  for (const Shown& s : shown) {
    if (s.at < design[s.picture].seconds + offset - kFrame) ++timeline.early;
  }
  // Moments at least a frame apart, each with the first frame showing it or
  // a later picture.
  double lastMoment = -1;
  size_t next = 0;
  for (size_t k = 0; k < design.size(); ++k) {
    const bool lasts = k + 1 == design.size() || design[k + 1].seconds > design[k].seconds;
    if (!lasts || design[k].seconds < lastMoment + kFrame) continue;
    lastMoment = design[k].seconds;
    ++timeline.moments;
    while (next < shown.size() && shown[next].picture < k) ++next;
    if (next == shown.size()) {
      ++timeline.missing;
      continue;
    }
    timeline.lateness.push_back((shown[next].at - offset - design[k].seconds) * 1000);
    if (std::getenv("VELKO_BENCH_DETAIL") != nullptr && timeline.lateness.back() > 12) {
      std::printf("late %.2f ms: the picture of %.3f s (designed)\n", timeline.lateness.back(),
                  design[k].seconds);
    }
  }
  return timeline;
}

}  // namespace

int main() {
  // Not measured yet: the page would need each frame's drawing time from
  // the browser, DOSBox the program's clock from inside the emulator.
  PrintSkipped("timeline.web_p99_ms", "not measured yet (the page's frame times)");
  PrintSkipped("timeline.dosbox_p99_ms", "not measured yet (the program's clock in DOSBox)");
  const char* sink = std::getenv("PULSE_SINK");
  if (std::getenv("PULSE_SERVER") == nullptr || sink == nullptr) {
    const char* why = "no PulseAudio server (run through tools/with-pulse-null-sink.sh)";
    for (const char* key :
         {"loader.sound_peak_rss_kib", "loader.sound_peak_rss_ratio",
          "sound.first_sample_offset_max_ms", "sound.sweep_end_offset_ms",
          "timeline.terminal_p99_ms", "timeline.terminal_max_ms", "timeline.terminal_early_frames",
          "timeline.terminal_torn_frames", "timeline.terminal_missing_moments"}) {
      PrintSkipped(key, why);
    }
    return 0;
  }
  PictureRecorder headless;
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
    if (row.find("Coded by Quo of VELKO") != std::string::npos) {
      bounceFrame = time;
      break;
    }
    // The sweep draws nothing: the frame before its seconds of quiet.
    if (time - previous > 3.0) sweepFrame = previous;
    previous = time;
  }
  const std::vector<float>& samples = recorder.Samples();
  size_t soundBegin = 0;
  while (soundBegin < samples.size() && std::fabs(samples[soundBegin]) < 0.01f) ++soundBegin;
  size_t soundEnd = samples.size();
  while (soundEnd > soundBegin && std::fabs(samples[soundEnd - 1]) < 0.01f) --soundEnd;
  if (bounceFrame == 0 || soundBegin >= soundEnd || periods.size() != 69) {
    std::printf("no sweep found (frames %s, sound %s)\n", bounceFrame ? "found" : "missing",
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

  const Timeline timeline = MeasureTimeline(pty, headless.pictures);
  if (timeline.lateness.empty()) {
    std::printf("the timeline: no designed picture found among %zu frames\n", timeline.frames);
    return 1;
  }
  std::printf(
      "the timeline at the terminal: %zu moments (%zu never shown), %zu frames: lateness"
      " p50 %.2f ms, p99 %.2f, max %.2f; %zu frames early by more than a frame, %zu torn\n",
      timeline.moments, timeline.missing, timeline.frames, Percentile(timeline.lateness, 0.5),
      Percentile(timeline.lateness, 0.99),
      *std::max_element(timeline.lateness.begin(), timeline.lateness.end()), timeline.early,
      timeline.torn);
  PrintFigure("timeline.terminal_p99_ms", Percentile(timeline.lateness, 0.99));
  PrintFigure("timeline.terminal_max_ms",
              *std::max_element(timeline.lateness.begin(), timeline.lateness.end()));
  PrintFigure("timeline.terminal_early_frames", double(timeline.early));
  PrintFigure("timeline.terminal_torn_frames", double(timeline.torn));
  PrintFigure("timeline.terminal_missing_moments", double(timeline.missing));
  return 0;
}
