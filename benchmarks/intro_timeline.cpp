/*
 * Plays the intro on a headless machine to learn what should be on screen at which microsecond,
 * then measures how closely a real display keeps to it. The first run records events (the cells a
 * flight's landing changes, each bounce step, the final screen), tones, and a hash of every screen
 * state. Later runs feed the same screens to the matcher and drop landings it cannot place, so the
 * event list is settled before a replay uses it. A replay then takes captured frames in time
 * order, matches them to the events and counts frames whose hash was never recorded. Both sides
 * reduce a screen to the same cell keys, which is what makes them comparable.
 */
#include "benchmarks/intro_timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "benchmarks/figure.h"
#include "console/console.h"
#include "console/runtime.h"
#include "loader/console_intro_operations.h"
#include "loader/intro_effects.h"
#include "loader/intro_scene.h"
#include "loader/intro_script.h"
#include "platform/common/cp437.h"
#include "platform/headless/headless_machine.h"

namespace velko::bench {

// The glyph sits above bit 24 and the colour in the low 24 bits: 'A' (0x41) in 0xAA0000 gives
// 0x41AA0000. Blanks drop their colour, since it cannot be seen; otherwise two screens that look
// alike would get different keys.
uint64_t CellKey(char32_t glyph, uint32_t foregroundRgb) {
  if (glyph == 0 || glyph == U' ' || glyph == 0xA0) return uint64_t{' '} << 24;
  return (uint64_t{glyph} << 24) | (foregroundRgb & 0xFFFFFF);
}

// Folds in a whole 64-bit key at a time, and order counts, so the same cells in other places hash
// differently.
uint64_t HashCells(const uint64_t* cells, size_t count) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a over the keys
  for (size_t i = 0; i < count; ++i) {
    hash = (hash ^ cells[i]) * 1099511628211ull;
  }
  return hash;
}

EventMatcher::EventMatcher(const std::vector<TimelineEvent>& events, uint64_t lookAheadMicroseconds)
    : events_(events), lookAhead_(lookAheadMicroseconds), times_(events.size(), kNever) {}

// Finds the latest event within the horizon whose cells all show, and gives its time to every
// earlier event still open. If events 4, 5 and 6 are in reach and 6 shows, all three get this time
// and 7 is next: a slow display may have drawn over 4 and 5 already. The horizon counts from the
// next event's designed time and keeps a chance likeness far ahead from skipping everything
// between. Events must be in order of designed time.
void EventMatcher::See(const ScreenKeys& screen, double time) {
  if (next_ >= events_.size()) return;
  const uint64_t horizon = events_[next_].designedMicroseconds + lookAhead_;
  size_t last = next_;
  while (last + 1 < events_.size() && events_[last + 1].designedMicroseconds <= horizon) ++last;
  // The test comes before the decrement, so j runs from last down to next_ and the unsigned index
  // stops correctly even at 0.
  for (size_t j = last + 1; j-- > next_;) {
    bool shown = true;
    for (const auto& [index, key] : events_[j].cells) {
      if (screen[index] != key) {
        shown = false;
        break;
      }
    }
    if (!shown) continue;
    for (size_t i = next_; i <= j; ++i) times_[i] = time;
    next_ = j + 1;
    return;
  }
}

namespace {

// The headless machine, looking at its screen before every delay: a delay
// follows every write, so each look sees the screen between operations.
class TimelineMachine final : public HeadlessMachine {
 public:
  explicit TimelineMachine(DesignedTimeline& timeline) : timeline_(timeline) {}

  // Rereads the screen only when the video generation has changed, and notes its hashes and shows
  // it to the matcher just then. The reference is to the cached keys, which a later call
  // overwrites.
  const ScreenKeys& Screen() {
    if (VideoGeneration() != seenGeneration_) {
      seenGeneration_ = VideoGeneration();
      uint32_t rgb[16];
      for (uint8_t colour = 0; colour < 16; ++colour) rgb[colour] = ColourRgb(colour);
      const uint8_t* text = DisplayedText();
      for (size_t i = 0; i < screen_.size(); ++i) {
        // Text memory holds character and attribute in pairs; the attribute's low four bits are
        // the foreground, so 0x1E gives colour 14. The background is not part of the key.
        screen_[i] = CellKey(Cp437ToUnicode(text[2 * i]), rgb[text[2 * i + 1] & 0x0F]);
      }
      timeline_.screens.insert(HashCells(screen_.data(), screen_.size()));
      timeline_.creditRows.insert(
          HashCells(screen_.data() + kCreditRow * kTimelineColumns, kTimelineColumns));
      if (matcher_) matcher_->See(screen_, double(Now()));
    }
    return screen_;
  }
  void StartMatching(const std::vector<TimelineEvent>& events, uint64_t lookAhead) {
    matcher_.emplace(events, lookAhead);
    // Forgetting the generation forces a fresh read, so the matcher also sees the screen it starts
    // on.
    seenGeneration_ = ~uint64_t{0};
    Screen();
  }
  const EventMatcher& Matcher() const { return *matcher_; }

  void Delay(uint32_t microseconds) override {
    // Looking comes before the wait, so a screen is stamped with the moment it was written and not
    // with the end of the delay.
    Screen();
    HeadlessMachine::Delay(microseconds);
  }

 private:
  DesignedTimeline& timeline_;
  ScreenKeys screen_{};
  uint64_t seenGeneration_ = ~uint64_t{0};
  std::optional<EventMatcher> matcher_;
};

// Stands between the script and the console's operations and notes each
// event as the script performs it.
class TimelineOperations final : public IntroOperations {
 public:
  TimelineOperations(IntroOperations& inner, TimelineMachine& machine, DesignedTimeline& timeline)
      : inner_(inner), machine_(machine), timeline_(timeline) {}

  // Must run before the script performs the step: WriteText reads step_ and checks landings
  // against the flights listed here.
  void BeginStep(const SceneStep& step) {
    step_ = &step;
    flights_.clear();
    nextFlight_ = 0;
    if (step.kind == StepKind::kFlights) {
      ForEachFlight(*step.flights, [this](const Flight& flight) { flights_.push_back(flight); });
    }
    if (step.kind == StepKind::kBounceLine) timeline_.bounceStartMicroseconds = machine_.Now();
    if (step.kind == StepKind::kClosing) timeline_.closingMicroseconds = machine_.Now();
    closingWrites_ = 0;
  }

  void ClearScreen() override { inner_.ClearScreen(); }
  void SetForeground(uint8_t colour) override { inner_.SetForeground(colour); }
  void GotoXY(uint8_t column, uint8_t row) override {
    column_ = column;
    row_ = row;
    inner_.GotoXY(column, row);
  }
  void WriteText(std::string_view cp437) override {
    const uint64_t at = machine_.Now();
    // A copy, not a reference: the next call to Screen() overwrites the cache, and the comparison
    // below needs the old cells.
    const ScreenKeys before = machine_.Screen();
    inner_.WriteText(cp437);
    const ScreenKeys& screen = machine_.Screen();
    TimelineEvent event{TimelineEvent::Kind::kLanding, at, {}};
    if (step_->kind == StepKind::kFlights && nextFlight_ < flights_.size()) {
      const Flight& flight = flights_[nextFlight_];
      // Only the next flight's own text at its own target is a landing; other writes are frames of
      // the movement. Landings are therefore expected in the order of the list.
      if (cp437 != flight.text || column_ != flight.column || row_ != flight.row) return;
      ++nextFlight_;
      // The cells the landing changes. A glyph that lands as a blank, or on
      // the same glyph already in place, shows nothing to find.
      for (size_t i = 0; i < cp437.size() && column_ + i <= kTimelineColumns; ++i) {
        // Columns and rows count from 1, the index from 0: with 80 columns, column 10 of row 3 is
        // cell 169.
        const auto index = static_cast<uint16_t>((row_ - 1) * kTimelineColumns + column_ - 1 + i);
        if (screen[index] != before[index] && screen[index] != CellKey(U' ', 0)) {
          event.cells.emplace_back(index, screen[index]);
        }
      }
      if (event.cells.empty()) ++timeline_.unseenLandings;
    } else if (step_->kind == StepKind::kBounceLine) {
      event.kind = TimelineEvent::Kind::kBounceStep;
      // The whole row is taken, blanks included, so that the line's position tells one step from
      // another.
      for (int column = 0; column < kTimelineColumns; ++column) {
        const auto index = static_cast<uint16_t>(kCreditRow * kTimelineColumns + column);
        event.cells.emplace_back(index, screen[index]);
      }
    } else if (step_->kind == StepKind::kClosing && ++closingWrites_ == 2) {
      event.kind = TimelineEvent::Kind::kFinalScreen;
      for (size_t index = 0; index < screen.size(); ++index) {
        event.cells.emplace_back(static_cast<uint16_t>(index), screen[index]);
      }
    }
    if (!event.cells.empty()) timeline_.events.push_back(std::move(event));
  }
  void PlayTone(uint16_t hertz, ToneDuration duration) override {
    // A tone of 0 Hz is passed on but not recorded.
    if (hertz != 0) timeline_.tones.push_back({machine_.Now(), hertz});
    inner_.PlayTone(hertz, duration);
  }
  void PauseSeconds(uint32_t seconds) override { inner_.PauseSeconds(seconds); }

 private:
  IntroOperations& inner_;
  TimelineMachine& machine_;
  DesignedTimeline& timeline_;
  const SceneStep* step_ = nullptr;
  std::vector<Flight> flights_;
  size_t nextFlight_ = 0;
  int closingWrites_ = 0;
  uint8_t column_ = 1;
  uint8_t row_ = 1;
};

void PlayIntro(TimelineMachine& machine, DesignedTimeline& timeline) {
  RunHeadless(machine, [&] {
    Runtime runtime(machine);
    Console console(machine, runtime);
    ConsoleIntroOperations console_operations(console);
    TimelineOperations operations(console_operations, machine, timeline);
    IntroScript script(operations);
    for (unsigned number = 1; number <= kSceneStepCount; ++number) {
      // Steps count from 1 and the scene's array from 0, so step 1 reads element 0.
      operations.BeginStep(Scene()[number - 1]);
      script.RunStep(static_cast<uint8_t>(number));
    }
    runtime.EndProgram(0);
  });
}

}  // namespace

DesignedTimeline PlayDesignedTimeline() {
  DesignedTimeline timeline;
  {
    TimelineMachine machine(timeline);
    PlayIntro(machine, timeline);
  }
  // Again, with the matcher watching every screen between operations: it
  // must place each event at its own moment. A landing it places earlier
  // has cells that showed the same glyphs before, while another flight
  // passed: it cannot be told apart, and is left out (and the rest checked
  // again without it).
  for (;;) {
    // Takes this run's recordings, which are thrown away; only the matcher's times are used.
    DesignedTimeline again;
    TimelineMachine machine(again);
    machine.StartMatching(timeline.events, kMatcherLookAheadMicroseconds);
    PlayIntro(machine, again);
    const std::vector<double>& times = machine.Matcher().Times();
    std::vector<TimelineEvent> kept;
    size_t early = 0;
    timeline.matcherDisagreements = 0;
    for (size_t i = 0; i < times.size(); ++i) {
      const double designed = double(timeline.events[i].designedMicroseconds);
      // Only landings are dropped for being early; an early bounce step or final screen counts as
      // a disagreement.
      if (times[i] < designed && timeline.events[i].kind == TimelineEvent::Kind::kLanding) {
        ++early;
        continue;
      }
      // Written as a negated equality, it also counts an event that was never matched.
      timeline.matcherDisagreements += !(times[i] == designed);
      kept.push_back(timeline.events[i]);
    }
    if (early == 0) break;
    timeline.ambiguousLandings += early;
    // Fewer events change what the matcher can reach, hence another run. Each round removes at
    // least one landing, so the loop ends.
    timeline.events = std::move(kept);
  }
  return timeline;
}

TimelineReplay::TimelineReplay(const DesignedTimeline& designed)
    : designed_(designed), matcher_(designed.events, kMatcherLookAheadMicroseconds) {}

// The time must share its zero with the designed times. Every designed screen also recorded its
// credit row, so a frame with a torn row is normally counted as a torn screen too.
void TimelineReplay::See(const ScreenKeys& screen, double microsecondsSinceStart) {
  ++frames_;
  tornScreens_ += !designed_.screens.contains(HashCells(screen.data(), screen.size()));
  tornCreditRows_ += !designed_.creditRows.contains(
      HashCells(screen.data() + kCreditRow * kTimelineColumns, kTimelineColumns));
  matcher_.See(screen, microsecondsSinceStart);
}

namespace {

// Takes the nearest rank: for ten values, p 0.99 gives 8.91 + 0.5, index 9. The list must not be
// empty, or size() - 1 wraps around; the callers check first.
double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * double(values.size() - 1) + 0.5)];
}

void PrintDistribution(const char* what, const std::vector<double>& lateness) {
  if (lateness.empty()) return;
  std::printf("  %-16s %5zu events, late p50 %6.2f ms, p99 %6.2f, max %6.2f, earliest %6.2f\n",
              what, lateness.size(), Percentile(lateness, 0.5), Percentile(lateness, 0.99),
              *std::max_element(lateness.begin(), lateness.end()),
              *std::min_element(lateness.begin(), lateness.end()));
}

}  // namespace

void TimelineReplay::Report(const char* platform, const char* origin) const {
  std::vector<double> lateness[3];  // ms, by kind of event
  std::vector<double> all;
  size_t missing = 0;
  for (size_t i = 0; i < designed_.events.size(); ++i) {
    const double seen = matcher_.Times()[i];
    if (std::isnan(seen)) {
      ++missing;
      continue;
    }
    // Microseconds to milliseconds: designed at 2000000 and seen at 2016700 is 16.7 late. A
    // negative value means the event showed early.
    const double late = (seen - double(designed_.events[i].designedMicroseconds)) / 1000;
    // The kind's number picks the list, so the labels printed below depend on the order of the
    // enum.
    lateness[static_cast<int>(designed_.events[i].kind)].push_back(late);
    all.push_back(late);
  }
  std::printf("timeline (%s), event by event (%s)\n", platform, origin);
  PrintDistribution("flight landings", lateness[0]);
  PrintDistribution("bounce steps", lateness[1]);
  PrintDistribution("final screen", lateness[2]);
  PrintDistribution("all", all);
  std::printf(
      "  %zu frames; %zu torn (screen not a designed state), %zu with a torn credit row;"
      " %zu events never shown\n",
      frames_, tornScreens_, tornCreditRows_, missing);
  const std::string key = std::string("timeline.") + platform + "_";
  // With no event seen there are no times to print, but the missing and torn counts still are.
  if (!all.empty()) {
    PrintFigure((key + "p50_ms").c_str(), Percentile(all, 0.5));
    PrintFigure((key + "p99_ms").c_str(), Percentile(all, 0.99));
    PrintFigure((key + "max_ms").c_str(), *std::max_element(all.begin(), all.end()));
    PrintFigure((key + "earliest_ms").c_str(), *std::min_element(all.begin(), all.end()));
  }
  PrintFigure((key + "missing_moments").c_str(), double(missing));
  PrintFigure((key + "torn_frames").c_str(), double(tornScreens_));
  PrintFigure((key + "torn_credit_rows").c_str(), double(tornCreditRows_));
}

}  // namespace velko::bench
