// Stands between the intro and its console operations: forwards every
// operation and keeps a log of them, the counts of write pairs and bytes,
// the furthest cell any write reached, and an optional hook that runs after
// each operation (to look at the screen mid-effect).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/runtime.h"
#include "loader/console_intro_operations.h"
#include "loader/intro_operations.h"
#include "platform/headless/headless_machine.h"

namespace velko {

struct IntroEvent {
  enum class Kind { kClearScreen, kSetForeground, kGotoXY, kWriteText, kPlayTone, kPause };
  Kind kind = Kind::kClearScreen;
  uint8_t column = 0;  // GotoXY
  uint8_t row = 0;
  uint8_t colour = 0;  // SetForeground
  std::string text;    // WriteText
  uint16_t hertz = 0;  // PlayTone
  uint16_t hundredthsOfTick = 0;
  uint32_t seconds = 0;  // PauseSeconds
};

class RecordingOperations final : public IntroOperations {
 public:
  explicit RecordingOperations(IntroOperations& inner) : inner_(inner) {}

  void ClearScreen() override {
    inner_.ClearScreen();
    column_ = row_ = 1;
    Note(Event(IntroEvent::Kind::kClearScreen));
  }
  void SetForeground(uint8_t colour) override {
    inner_.SetForeground(colour);
    IntroEvent event = Event(IntroEvent::Kind::kSetForeground);
    event.colour = colour;
    Note(std::move(event));
  }
  void GotoXY(uint8_t column, uint8_t row) override {
    inner_.GotoXY(column, row);
    column_ = column;
    row_ = row;
    IntroEvent event = Event(IntroEvent::Kind::kGotoXY);
    event.column = column;
    event.row = row;
    Note(std::move(event));
  }
  void WriteText(std::string_view cp437) override {
    const bool paired = !log.empty() && log.back().kind == IntroEvent::Kind::kGotoXY;
    inner_.WriteText(cp437);
    if (paired) {
      ++pairs;
    } else {
      ++unpairedWrites;
    }
    bytes += cp437.size();
    rightmostColumn = std::max<unsigned>(rightmostColumn, column_ + cp437.size() - 1);
    lowestRow = std::max<unsigned>(lowestRow, row_);
    column_ = static_cast<uint8_t>(column_ + cp437.size());
    IntroEvent event = Event(IntroEvent::Kind::kWriteText);
    event.text = std::string(cp437);
    Note(std::move(event));
  }
  void PlayTone(uint16_t hertz, ToneDuration duration) override {
    inner_.PlayTone(hertz, duration);
    IntroEvent event = Event(IntroEvent::Kind::kPlayTone);
    event.hertz = hertz;
    event.hundredthsOfTick = duration.hundredthsOfTick;
    Note(std::move(event));
  }
  void PauseSeconds(uint32_t seconds) override {
    inner_.PauseSeconds(seconds);
    IntroEvent event = Event(IntroEvent::Kind::kPause);
    event.seconds = seconds;
    Note(std::move(event));
  }

  std::vector<IntroEvent> Events(IntroEvent::Kind kind) const {
    std::vector<IntroEvent> found;
    for (const IntroEvent& e : log) {
      if (e.kind == kind) found.push_back(e);
    }
    return found;
  }
  void ResetCounts() {
    pairs = bytes = unpairedWrites = 0;
    log.clear();
  }

  std::vector<IntroEvent> log;
  uint64_t pairs = 0;
  uint64_t bytes = 0;
  uint64_t unpairedWrites = 0;
  unsigned rightmostColumn = 0;
  unsigned lowestRow = 0;
  bool keepLog = true;
  std::function<void(const IntroEvent&)> afterEach;

 private:
  static IntroEvent Event(IntroEvent::Kind kind) {
    IntroEvent event;
    event.kind = kind;
    return event;
  }
  void Note(IntroEvent event) {
    if (afterEach) afterEach(event);
    if (keepLog) {
      log.push_back(std::move(event));
    } else {
      // Keep only the last event, which pairs a write with its GotoXY.
      log.assign(1, std::move(event));
    }
  }

  IntroOperations& inner_;
  uint8_t column_ = 1;
  uint8_t row_ = 1;
};

// A headless machine with the intro's console operations, recorded. Run()
// plays a body on it until the body returns or the program ends.
struct RecordedIntro {
  HeadlessOutcome Run(const std::function<void()>& body) { return RunHeadless(machine, body); }

  HeadlessMachine machine;
  Runtime runtime{machine};
  Console console{machine, runtime};
  ConsoleIntroOperations operations{console};
  RecordingOperations recorder{operations};
};

}  // namespace velko
