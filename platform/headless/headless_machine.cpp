/*
 * Runs a program against scripted input and a virtual clock. PollInput moves script entries into
 * the keyboard, and Delay alone advances the clock, bringing the timer and any scheduled break up
 * to date as it does. Speaker changes are logged against that clock, for RenderSpeaker to turn
 * into samples later. A used-up script, a passed time limit and Terminate throw types private to
 * this code, which RunHeadless catches, so a program body has to run inside it.
 */
#include "platform/headless/headless_machine.h"

#include <algorithm>

#include "platform/common/cp437.h"
#include "platform/sound/square_wave.h"

namespace velko {
namespace {

// None of these three derives from std::exception, so a handler for that type in the program does
// not stop them on their way to RunHeadless.
struct ProgramTerminated {
  int exitCode;
  std::string report;
};
struct KeyScriptExhausted {};
struct TimeLimitReached {};

}  // namespace

HeadlessMachine::HeadlessMachine() { ServiceTimer(0); }

void HeadlessMachine::PressKey(uint8_t character, uint8_t scanCode) {
  script_.push_back(ScriptEntry{ScriptEntry::Kind::kKey, KeyStroke{character, scanCode}, {}});
}

void HeadlessMachine::Type(std::string_view cp437) {
  for (char c : cp437) PressKey(static_cast<uint8_t>(c));
}

void HeadlessMachine::PressBreak() {
  script_.push_back(ScriptEntry{ScriptEntry::Kind::kBreak, KeyStroke{}, {}});
}

void HeadlessMachine::Mark(std::function<void()> action) {
  script_.push_back(ScriptEntry{ScriptEntry::Kind::kMarker, KeyStroke{}, std::move(action)});
}

size_t HeadlessMachine::PendingKeys() const {
  const auto markers = std::count_if(script_.begin(), script_.end(), [](const ScriptEntry& entry) {
    return entry.kind == ScriptEntry::Kind::kMarker;
  });
  return script_.size() - static_cast<size_t>(markers) + keyboard_.TypeAhead().size();
}

void HeadlessMachine::PollInput() {
  if (keyboard_.BreakPending() || !keyboard_.TypeAhead().empty()) return;
  while (Next(ScriptEntry::Kind::kMarker)) {
    // Moved out and popped before it runs, so the action may add to the script, and a look at the
    // keyboard from inside it does not run it again.
    const std::function<void()> marker = std::move(script_.front().marker);
    script_.pop_front();
    marker();
  }
  // Returning after one key leaves a break behind it in the script until a later poll finds that
  // key taken.
  if (Next(ScriptEntry::Kind::kKey)) {
    keyboard_.Type(script_.front().key);
    script_.pop_front();
    return;
  }
  while (Next(ScriptEntry::Kind::kBreak)) {
    script_.pop_front();
    keyboard_.RequestBreak();
  }
}

void HeadlessMachine::WaitOnce(std::optional<uint64_t> deadline) {
  // Nothing comes in a wait but the time: a key wait finds the script used
  // up.
  if (!deadline) throw KeyScriptExhausted{};
  if (*deadline > now_) Delay(static_cast<uint32_t>(*deadline - now_));
}

void HeadlessMachine::CheckClock() {
  if (breakAt_ && now_ >= *breakAt_) {
    breakAt_.reset();
    keyboard_.RequestBreak();
  }
  if (now_ > timeLimit_) throw TimeLimitReached{};
}

void HeadlessMachine::Delay(uint32_t microseconds) {
  // A break request ends the wait, as on every platform: one already there
  // (held back or not) lets no time pass, one due within the delay ends it
  // at its moment.
  uint64_t end = now_ + microseconds;
  if (keyboard_.BreakPending()) {
    end = now_;
  } else if (breakAt_ && *breakAt_ < end) {
    // From 1000, a delay of 500 with a break due at 1200 ends at 1200. A break time already past
    // would turn the clock back without the max.
    end = std::max(now_, *breakAt_);
  }
  now_ = end;
  ServiceTimer(now_);
  CheckClock();
}

uint16_t HeadlessMachine::CloseFile(uint16_t handle) {
  const uint16_t error = files_.Close(handle);
  if (error == dos_error::kNone) keyboard_.HoldBreak();  // as on a terminal or a board
  return error;
}

void HeadlessMachine::Terminate(uint8_t exitCode, const char* report) {
  // Done before the throw, so temporary files are gone and failed writes noted by the time
  // RunHeadless reads the outcome.
  files_.DiscardOpenFiles();
  throw ProgramTerminated{exitCode, report ? std::string(report) : std::string()};
}

void HeadlessMachine::SpeakerChanged(bool sounding, uint16_t divisor) {
  tones_.push_back(ToneChange{now_, sounding, divisor});
}

std::vector<float> HeadlessMachine::RenderSpeaker(uint32_t sampleRate, uint64_t from,
                                                  uint64_t to) const {
  std::vector<float> samples;
  if (to <= from) return samples;
  const uint64_t total = (to - from) * sampleRate / 1000000u;
  samples.resize(total);
  SquareWave wave(sampleRate);
  size_t next = 0;  // first tone change not yet applied
  size_t done = 0;
  while (done < total) {
    const uint64_t at = from + done * 1000000u / sampleRate;
    // Changes logged before the start are applied on the first pass, so the wave begins in the
    // state the speaker was in.
    while (next < tones_.size() && tones_[next].atMicroseconds <= at) {
      wave.SetFrequency(tones_[next].sounding ? SpeakerFrequency(tones_[next].divisor) : 0.0);
      ++next;
    }
    uint64_t end = total;
    if (next < tones_.size()) {
      const uint64_t changeAt = tones_[next].atMicroseconds;
      const uint64_t sample = (changeAt - from) * sampleRate / 1000000u;
      // At least one sample is rendered per pass, or the loop would stall. At 8000 Hz from 0, a
      // change at 100 falls in sample 0, so end becomes 1; sample 1 lies at 125, where the change
      // is applied.
      end = std::min<uint64_t>(total, std::max<uint64_t>(sample, done + 1));
    }
    wave.Render(samples.data() + done, static_cast<size_t>(end - done));
    done = static_cast<size_t>(end);
  }
  return samples;
}

std::string HeadlessMachine::RowBytes(uint8_t row) const {
  std::string bytes;
  for (uint8_t column = 0; column < Columns(); ++column) {
    bytes.push_back(static_cast<char>(Character(column, row)));
  }
  return bytes;
}

std::string HeadlessMachine::RowText(uint8_t row) const { return Cp437ToUtf8(RowBytes(row)); }

HeadlessOutcome RunHeadless(HeadlessMachine& machine, const std::function<void()>& body) {
  HeadlessOutcome outcome;
  try {
    body();
    outcome.end = HeadlessOutcome::End::kTerminated;
    outcome.exitCode = 0;  // returned from its body: a normal end
  } catch (const ProgramTerminated& ended) {
    outcome.end = HeadlessOutcome::End::kTerminated;
    outcome.exitCode = ended.exitCode;
    outcome.report = ended.report;
  } catch (const KeyScriptExhausted&) {
    outcome.end = HeadlessOutcome::End::kKeysExhausted;
  } catch (const TimeLimitReached&) {
    outcome.end = HeadlessOutcome::End::kTimeLimit;
  }
  // Covers the ends that did not go through Terminate, where files may still be open.
  machine.Files().DiscardOpenFiles();
  return outcome;
}

}  // namespace velko
