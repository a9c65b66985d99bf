// The intro's timeline in the web page, event by event: reads what
// web_timeline.js recorded in chromium (each screen the page drew, each
// frame's start, the speaker's changes and the audio output's reports) and
// sets each event of the designed timeline (intro_timeline.h) against the
// frame it was drawn in: the first frame at or after the screen showing
// it, or a later event, was drawn. Lateness counts from the start of the
// program's clock, the moment its designed timeline counts from (the tones
// the program stamps on that clock show where it starts).
//
// Picture and sound: each tone of the sweep's first sample, when the audio
// output plays it (its scheduled audio time through the output's reports
// of what it plays when), against the frame it belongs to: the sweep starts
// with the frame of the last event before it and its tones follow at their
// designed moments.
//
//   loader_web_timeline <recording>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "benchmarks/figure.h"
#include "benchmarks/intro_timeline.h"
#include "platform/common/cp437.h"
#include "platform/headless/headless_machine.h"

namespace {

struct Present {
  double at;  // ms on the page's clock
  velko::bench::ScreenKeys keys;
};

struct Tone {
  double at;       // the program's clock, ms on the page's clock
  double audioAt;  // the audio time it was scheduled for, s
  double wanted;   // the page's audio time for its moment, s
};

struct OutputReport {
  double contextTime;      // s: the audio time the output plays...
  double performanceTime;  // ...at this moment of the page's clock (ms)
};

int HexDigit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// The moment on the page's clock at which the output plays audio time t:
// from the output's report nearest to t.
double OutputMoment(const std::vector<OutputReport>& reports, double t) {
  const OutputReport* nearest = nullptr;
  for (const OutputReport& report : reports) {
    if (!nearest || std::abs(report.contextTime - t) < std::abs(nearest->contextTime - t)) {
      nearest = &report;
    }
  }
  return nearest->performanceTime + (t - nearest->contextTime) * 1000;
}

void ReportSound(const velko::bench::DesignedTimeline& designed,
                 const velko::bench::TimelineReplay& replay, double origin,
                 const std::vector<Tone>& tones, const std::vector<OutputReport>& reports) {
  const char* skipped = nullptr;
  if (tones.size() != designed.tones.size()) skipped = "the page did not play every tone";
  if (reports.empty()) skipped = "the audio output reported no timestamps";
  // The frame the sweep starts with: the last event's before its first tone.
  size_t last = designed.events.size();
  for (size_t i = 0; !skipped && i < designed.events.size(); ++i) {
    if (designed.events[i].designedMicroseconds <= designed.tones[0].designedMicroseconds) last = i;
  }
  if (!skipped && (last == designed.events.size() || std::isnan(replay.Times()[last]))) {
    skipped = "the frame before the sweep was not found";
  }
  if (skipped) {
    velko::bench::PrintSkipped("sound.web_first_sample_offset_max_ms", skipped);
    velko::bench::PrintSkipped("sound.web_first_sample_offset_min_ms", skipped);
    return;
  }
  const double frame = replay.Times()[last] / 1000;  // ms after the origin
  const double landing = double(designed.events[last].designedMicroseconds) / 1000;
  std::vector<double> offsets;
  std::vector<double> lateness;
  size_t tooLate = 0;
  double tooLateBy = 0;
  for (size_t i = 0; i < tones.size(); ++i) {
    const double missed = (tones[i].audioAt - tones[i].wanted) * 1000;
    if (missed > 0.01) {
      ++tooLate;
      tooLateBy = std::max(tooLateBy, missed);
    }
    const double designedAt = double(designed.tones[i].designedMicroseconds) / 1000;
    const double heard = OutputMoment(reports, tones[i].audioAt) - origin;
    offsets.push_back(heard - (frame + designedAt - landing));
    lateness.push_back(heard - designedAt);
  }
  std::sort(offsets.begin(), offsets.end());
  std::sort(lateness.begin(), lateness.end());
  std::printf(
      "sound (web): the sweep's frame %.2f ms after its moment; %zu tones' first samples played"
      " %.2f to %.2f ms after their frame (median %.2f), %.2f to %.2f ms after their moment\n",
      frame - landing, offsets.size(), offsets.front(), offsets.back(), offsets[offsets.size() / 2],
      lateness.front(), lateness.back());
  std::printf("  %zu tones came too late for their moment on the audio clock, by at most %.2f ms\n",
              tooLate, tooLateBy);
  velko::bench::PrintFigure("sound.web_first_sample_offset_max_ms", offsets.back());
  velko::bench::PrintFigure("sound.web_first_sample_offset_min_ms", offsets.front());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: loader_web_timeline <recording>\n");
    return 2;
  }
  std::ifstream file(argv[1]);
  // The VGA's colours as the page draws them: the default palette.
  velko::HeadlessMachine vga;
  uint32_t rgb[16];
  for (uint8_t colour = 0; colour < 16; ++colour) rgb[colour] = vga.ColourRgb(colour);
  double started = -1;
  std::vector<double> clockStarts;
  std::vector<double> frames;
  std::vector<Present> presents;
  std::vector<Tone> tones;  // the sounding ones
  std::vector<OutputReport> reports;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string kind;
    double at = 0;
    fields >> kind >> at;
    if (kind == "started") started = at;
    if (kind == "clock") clockStarts.push_back(at);
    if (kind == "frame") frames.push_back(at);
    if (kind == "tone") {
      double hertz = 0;
      Tone tone{at, 0, 0};
      fields >> hertz >> tone.audioAt >> tone.wanted;
      if (hertz > 0) tones.push_back(tone);
    }
    if (kind == "output") {
      OutputReport report{};
      fields >> report.contextTime >> report.performanceTime;
      if (report.performanceTime > 0) reports.push_back(report);
    }
    if (kind == "present") {
      std::string hex;
      fields >> hex;
      if (hex.size() != 80 * 25 * 4) continue;
      Present present{at, {}};
      for (size_t i = 0; i < present.keys.size(); ++i) {
        const int character = HexDigit(hex[4 * i]) * 16 + HexDigit(hex[4 * i + 1]);
        const int attribute = HexDigit(hex[4 * i + 2]) * 16 + HexDigit(hex[4 * i + 3]);
        present.keys[i] = velko::bench::CellKey(
            velko::Cp437ToUnicode(static_cast<uint8_t>(character)), rgb[attribute & 0x0F]);
      }
      presents.push_back(present);
    }
  }
  if (started < 0 || clockStarts.empty() || frames.empty() || presents.empty()) {
    std::printf("the recording holds no run of the intro\n");
    return 1;
  }
  const velko::bench::DesignedTimeline designed = velko::bench::PlayDesignedTimeline();
  if (designed.matcherDisagreements != 0) {
    std::printf("the matcher places %zu of %zu designed events off their moment\n",
                designed.matcherDisagreements, designed.events.size());
    return 1;
  }
  // The program's clock: its start, and where its tones put it.
  const double origin = clockStarts.front();
  std::printf("the program's clock starts %.2f ms after its runtime is ready, %zu time(s)\n",
              origin - started, clockStarts.size());
  if (tones.size() == designed.tones.size()) {
    double least = 1e300, most = -1e300;
    for (size_t i = 0; i < tones.size(); ++i) {
      const double at = tones[i].at - double(designed.tones[i].designedMicroseconds) / 1000;
      least = std::min(least, at - origin);
      most = std::max(most, at - origin);
    }
    std::printf("its tones, less their designed moments, fall %.3f to %.3f ms after that start\n",
                least, most);
  }
  // Each frame shows the last screen drawn at or before it.
  velko::bench::TimelineReplay replay(designed);
  size_t next = 0;
  for (double frame : frames) {
    if (next >= presents.size() || presents[next].at > frame) continue;
    while (next + 1 < presents.size() && presents[next + 1].at <= frame) ++next;
    replay.See(presents[next].keys, (frame - origin) * 1000);
    ++next;
  }
  replay.Report("web", "frames after the start of the program's clock");
  ReportSound(designed, replay, origin, tones, reports);
  return 0;
}
