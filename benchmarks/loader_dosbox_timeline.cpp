// The intro's timeline in DOSBox, event by event, on the program's own
// clock: LOADER.COM runs in a headless DOSBox at the DOS suites' fixed pace
// with the key feeder recording the text screen over time (KEYFEED T: on
// the real-time clock's periodic interrupt, 1024 a second, each time the
// screen changed, the BIOS tick count and PIT channel 0 as the program reads
// them, and the rows that changed). Each recorded screen is a frame; each
// event of the designed timeline (intro_timeline.h) is set against the
// first that shows it or a later one.
//
// The origin is where the program starts its clock: DosMachine's
// constructor reprograms channel 0 (mode 2, count 65536), which starts the
// count anew, and reads the clock as its zero a few instructions later. The
// BIOS tick count then is the one the key feeder noted at the program's
// first DOS call (a vector read in that same constructor, a few dozen
// instructions before), and the PIT count has just begun its period: the
// program's zero is that tick with no clocks gone.
//
// Besides, how long the program ran on its clock, what the recorder's looks
// cost in emulated time, and the sweep's length in DOSBox's wave capture;
// with --unrecorded, the same run without the recorder, to compare. DOSBox
// at a fixed pace repeats a run exactly; --cycles sets another pace (the
// emulated processor's instructions a millisecond), which moves the
// program's start against the clocks' phases too.
//
//   loader_dosbox_timeline [--unrecorded] [--cycles N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "benchmarks/figure.h"
#include "benchmarks/intro_timeline.h"
#include "platform/common/cp437.h"
#include "platform/headless/headless_machine.h"
#include "tests/dos/dosbox_harness.h"
#include "tests/dos/screen_record.h"
#include "tests/dos/tone_measure.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFigures[] = {"p50_ms",          "p99_ms",          "max_ms",
                                    "earliest_ms",     "missing_moments", "torn_frames",
                                    "torn_credit_rows"};

// The sweep as DOSBox's speaker played it: from its first tone's start to
// its last tone's end, and how many tones.
void ReportSweep(const velko::dosbox::Result& result, const char* key) {
  const auto sound = velko::dosbox::FindSound(result.sound, result.sampleRate / 1000, 2000);
  if (!sound) {
    std::printf("  no sound recorded\n");
    return;
  }
  const auto tones = velko::dosbox::SplitTones(result.sound, *sound, result.sampleRate, 0.007);
  const double seconds = double(sound->end - sound->begin) / result.sampleRate;
  std::printf("  sweep            %8.4f s in the wave capture, %zu tones\n", seconds, tones.size());
  velko::bench::PrintFigure(key, seconds);
}

velko::dosbox::Result RunLoader(const fs::path& loader, bool recordScreen, int cycles) {
  velko::dosbox::Request request{loader, {}};
  request.cycles = cycles;
  request.recordScreen = recordScreen;
  request.recordSound = true;
  request.timeoutSeconds = 150;
  return velko::dosbox::Run(request);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path loader = fs::path(VELKO_DOS_OUTPUT_DIR) / "LOADER.COM";
  if (auto reason = velko::dosbox::Unavailable(loader)) {
    for (const char* figure : kFigures) {
      velko::bench::PrintSkipped((std::string("timeline.dosbox_") + figure).c_str(),
                                 reason->c_str());
    }
    return 0;
  }
  bool unrecorded = false;
  int cycles = velko::dosbox::kDefaultCycles;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--unrecorded") == 0) unrecorded = true;
    if (std::strcmp(argv[i], "--cycles") == 0 && i + 1 < argc) cycles = std::atoi(argv[++i]);
  }
  if (unrecorded) {
    const velko::dosbox::Result plain = RunLoader(loader, false, cycles);
    if (!plain.failure.empty()) {
      std::printf("%s\n", plain.failure.c_str());
      return 1;
    }
    std::printf("LOADER.COM in DOSBox at %d cycles a millisecond, without the recorder\n", cycles);
    std::printf("  on its clock     %8.4f s (%.3f s of DOSBox)\n", plain.ProgramSeconds(),
                plain.seconds);
    velko::bench::PrintFigure("dosbox.unrecorded_program_seconds", plain.ProgramSeconds());
    ReportSweep(plain, "dosbox.unrecorded_sweep_seconds");
    fs::remove_all(plain.directory);
    return 0;
  }

  const velko::bench::DesignedTimeline designed = velko::bench::PlayDesignedTimeline();
  if (designed.matcherDisagreements != 0) {
    std::printf("the matcher places %zu of %zu designed events off their moment\n",
                designed.matcherDisagreements, designed.events.size());
    return 1;
  }
  const velko::dosbox::Result result = RunLoader(loader, true, cycles);
  if (!result.failure.empty()) {
    std::printf("%s\n", result.failure.c_str());
    return 1;
  }
  if (result.programsEnded != 1 || result.screenRecordOverflow != 0) {
    std::printf("the loader did not end once (%u), or the record overflowed (%u); see %s\n",
                result.programsEnded, result.screenRecordOverflow, result.directory.c_str());
    return 1;
  }
  const velko::dosbox::ScreenRecord record =
      velko::dosbox::DecodeScreenRecord(result.screenRecord, result.firstCallTicks);
  if (!record.failure.empty()) {
    std::printf("%s; see %s\n", record.failure.c_str(), result.directory.c_str());
    return 1;
  }
  const double programClocks = double(result.programTicks) * velko::dosbox::kClocksPerTick;
  std::printf("LOADER.COM in DOSBox at %d cycles a millisecond, the screen recorded\n", cycles);
  std::printf("  on its clock     %8.4f s (%.3f s of DOSBox)\n", result.ProgramSeconds(),
              result.seconds);
  std::printf(
      "  recorder         %8u looks, %zu with a change, %zu bytes;"
      " %.1f us a look, %.3f%% of the program's time\n",
      result.screenLooks, record.screens.size(), result.screenRecord.size(),
      result.screenLooks
          ? result.screenLookClocks * 1e6 / velko::dosbox::kPitHz / result.screenLooks
          : 0.0,
      programClocks > 0 ? result.screenLookClocks * 100.0 / programClocks : 0.0);
  // The first look comes at the clock's first periodic interrupt after the
  // program's start, within 0.98 ms of it: a wrong origin (a count that
  // did not start anew) would put it anywhere in the tick.
  if (!record.screens.empty()) {
    std::printf("  first look       %8.3f ms after the program's zero\n",
                record.screens.front().Microseconds() / 1000);
  }
  velko::bench::PrintFigure("dosbox.program_seconds", result.ProgramSeconds());
  velko::bench::PrintFigure(
      "dosbox.recorder_percent",
      programClocks > 0 ? result.screenLookClocks * 100.0 / programClocks : 0.0);
  ReportSweep(result, "dosbox.sweep_seconds");

  // The VGA's colours: the default palette, as the headless machine has it.
  velko::HeadlessMachine vga;
  uint32_t rgb[16];
  for (uint8_t colour = 0; colour < 16; ++colour) rgb[colour] = vga.ColourRgb(colour);
  velko::bench::TimelineReplay replay(designed);
  for (const velko::dosbox::RecordedScreen& recorded : record.screens) {
    velko::bench::ScreenKeys keys;
    for (size_t i = 0; i < keys.size(); ++i) {
      keys[i] = velko::bench::CellKey(velko::Cp437ToUnicode(recorded.screen[2 * i]),
                                      rgb[recorded.screen[2 * i + 1] & 0x0F]);
    }
    replay.See(keys, recorded.Microseconds());
  }
  replay.Report("dosbox", "the program's clock, from its start");
  fs::remove_all(result.directory);
  return 0;
}
