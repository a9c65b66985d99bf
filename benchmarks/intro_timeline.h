// The intro's timeline as its script designs it, event by event, and a
// matcher that finds those events in a sequence of screens (the headless
// machine's at every write, or a terminal's frame by frame).
//
// The designed timeline comes from playing the intro on the headless
// machine, whose virtual clock gives each event its moment: every landing
// of a flight (the write that puts the glyph at its place), every step of
// the bounce (the write of the credit line at its next column) and the
// final screen. Each event is a set of cells that the screen shows from
// that moment on (until a later write changes them). Every whole screen,
// and every credit row, seen between two of the program's operations is
// kept too: a frame that is none of them shows a write half done.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velko::bench {

inline constexpr int kTimelineColumns = 80;
inline constexpr int kTimelineRows = 25;
inline constexpr int kCreditRow = 22;  // 0-based: the row the credit line bounces along

// A cell as the eye sees it: its glyph (Unicode) and, for a glyph that is
// not blank, its foreground as 0xRRGGBB. Blanks are one key whatever colour.
uint64_t CellKey(char32_t glyph, uint32_t foregroundRgb);
using ScreenKeys = std::array<uint64_t, kTimelineColumns * kTimelineRows>;
uint64_t HashCells(const uint64_t* cells, size_t count);

struct TimelineEvent {
  enum class Kind { kLanding, kBounceStep, kFinalScreen };
  Kind kind;
  uint64_t designedMicroseconds;
  std::vector<std::pair<uint16_t, uint64_t>> cells;  // cell index (row * 80 + column), key
};

// A tone's start: the moment the speaker begins to sound it.
struct TimelineTone {
  uint64_t designedMicroseconds;
  uint16_t hertz;
};

struct DesignedTimeline {
  std::vector<TimelineEvent> events;
  std::vector<TimelineTone> tones;          // every tone, in time order
  std::unordered_set<uint64_t> screens;     // hashes of every whole screen between operations
  std::unordered_set<uint64_t> creditRows;  // hashes of every credit row between operations
  uint64_t bounceStartMicroseconds = 0;     // the bounce's first write
  uint64_t closingMicroseconds = 0;         // the closing screen's clearing
  size_t unseenLandings = 0;                // landings that change no cell: not events
  size_t ambiguousLandings = 0;             // landings whose cells showed the same before
  size_t matcherDisagreements = 0;          // events the matcher places off their moment
};

// Plays the intro on the headless machine and returns its timeline, the
// matcher checked against it (matcherDisagreements should be 0) and the
// landings it cannot tell apart left out.
DesignedTimeline PlayDesignedTimeline();

// How far ahead of the next event due the matcher looks: less than half a
// cycle of the bounce (98 steps of 8.24 ms), whose states recur each cycle.
inline constexpr uint64_t kMatcherLookAheadMicroseconds = 400000;

// Finds the events in screens seen in time order. A screen that shows event
// j (within a look-ahead of the events designed up to lookAhead after the
// next one due) places every event up to j at its time: an event overtaken
// before any screen showed it (a bounce step between two frames) counts as
// drawn in the frame that first shows a later one.
class EventMatcher {
 public:
  static constexpr double kNever = std::numeric_limits<double>::quiet_NaN();
  EventMatcher(const std::vector<TimelineEvent>& events, uint64_t lookAheadMicroseconds);
  void See(const ScreenKeys& screen, double time);
  const std::vector<double>& Times() const { return times_; }

 private:
  const std::vector<TimelineEvent>& events_;
  uint64_t lookAhead_;
  size_t next_ = 0;
  std::vector<double> times_;
};

// Frames of a platform, in time order, set against the designed timeline:
// the events' lateness (frame time after the platform's start, less the
// designed moment), and the frames whose screen or credit row the design
// never shows. Report prints the distribution by kind of event and the
// figures timeline.<platform>_p50_ms, _p99_ms, _max_ms, _earliest_ms,
// _missing_moments, _torn_frames and _torn_credit_rows.
class TimelineReplay {
 public:
  explicit TimelineReplay(const DesignedTimeline& designed);
  void See(const ScreenKeys& screen, double microsecondsSinceStart);
  void Report(const char* platform, const char* origin) const;
  // When each designed event was first seen (NaN: never), as See was told.
  const std::vector<double>& Times() const { return matcher_.Times(); }

 private:
  const DesignedTimeline& designed_;
  EventMatcher matcher_;
  size_t frames_ = 0;
  size_t tornScreens_ = 0;
  size_t tornCreditRows_ = 0;
};

}  // namespace velko::bench
