// The emulated PC driven by a test: scripted keys and break requests typed
// into the keyboard that every platform has (keyboard.h), a virtual clock on
// which delays take no real time, a log of every speaker change with its
// time, files in a directory the test chooses with injected faults, and a
// program end that returns to the test instead of ending it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_files.h"
#include "platform/pc/emulated_pc.h"
#include "platform/pc/keyboard.h"

namespace velko {

class HeadlessMachine : public EmulatedPc, private KeySource {
 public:
  struct ToneChange {
    uint64_t atMicroseconds;
    bool sounding;
    uint16_t divisor;
  };

  HeadlessMachine();

  // Keys, in order. The script's user types the next key when the program
  // looks at the keyboard (KeyAvailable, ReadKey, WaitForInput,
  // FlushKeyboard) and finds nothing waiting: one key at a time, each taken
  // before the next is typed, so the key before a break is never lost. A
  // break in the script becomes a break request then; the flush that
  // follows it (Console::CheckBreak) discards the key typed after it.
  void PressKey(uint8_t character, uint8_t scanCode = 0);
  void PressExtended(uint8_t scanCode) { PressKey(0, scanCode); }
  void Type(std::string_view cp437);  // one key per byte; "\r" is Enter
  void PressBreak();
  // A marker: action runs when the program looks at the keyboard with it
  // next in line (after the keys before it are taken), as the DOSBox key
  // feeder takes its screen snapshots.
  void Mark(std::function<void()> action);
  // A break request recorded once the virtual clock reaches the time: a
  // delay that spans it ends then.
  void RequestBreakAt(uint64_t microseconds) { breakAt_ = microseconds; }
  // A break request recorded now.
  void RequestBreak() { keyboard_.RequestBreak(); }
  // The keys and breaks the program has not taken yet: typed or still in
  // the script.
  size_t PendingKeys() const;

  // The virtual clock; the program ends with TimeLimit when it passes limit.
  uint64_t Now() const { return now_; }
  void SetTimeLimit(uint64_t microseconds) { timeLimit_ = microseconds; }

  const std::vector<ToneChange>& ToneLog() const { return tones_; }
  // The speaker's wave between two times, as the terminal platform plays it.
  std::vector<float> RenderSpeaker(uint32_t sampleRate, uint64_t fromMicroseconds,
                                   uint64_t toMicroseconds) const;

  // The displayed row as CP437 bytes, and as UTF-8.
  std::string RowBytes(uint8_t row) const;
  std::string RowText(uint8_t row) const;
  uint8_t Attribute(uint8_t column, uint8_t row) const { return Cell(column, row) >> 8; }
  uint8_t Character(uint8_t column, uint8_t row) const { return Cell(column, row) & 0xFF; }

  // The files the program creates, in a directory the test chooses.
  HostFiles& Files() { return files_; }

  // Machine: keys, time, files, program end.
  bool KeyAvailable() override { return keyboard_.KeyAvailable(); }
  KeyStroke ReadKey() override { return keyboard_.ReadKey(); }
  void FlushKeyboard() override { keyboard_.FlushKeyboard(); }
  bool BreakRequested() override { return keyboard_.BreakRequested(); }
  void ClearBreakRequest() override { keyboard_.ClearBreakRequest(); }
  void WaitForInput() override { keyboard_.WaitForInput(); }
  uint32_t Microseconds() override { return static_cast<uint32_t>(now_); }
  void Delay(uint32_t microseconds) override;
  FileCreation CreateFile(const PascalString& name) override { return files_.Create(name); }
  uint16_t WriteFile(uint16_t handle, const uint8_t* data, uint16_t count) override {
    return files_.Write(handle, data, count);
  }
  uint16_t CloseFile(uint16_t handle) override;
  [[noreturn]] void Terminate(uint8_t exitCode, const char* report) override;

 protected:
  void SpeakerChanged(bool sounding, uint16_t divisor) override;

 private:
  struct ScriptEntry {
    enum class Kind { kKey, kBreak, kMarker } kind;
    KeyStroke key;
    std::function<void()> marker;
  };
  bool Next(ScriptEntry::Kind kind) const {
    return !script_.empty() && script_.front().kind == kind;
  }
  // KeySource: the script's next entry, and a wait that finds the script
  // used up or moves the clock to its deadline.
  void PollInput() override;
  void WaitOnce(std::optional<uint64_t> deadline) override;
  void CheckClock();

  std::deque<ScriptEntry> script_;
  Keyboard keyboard_{*this};
  std::optional<uint64_t> breakAt_;
  uint64_t now_ = 0;
  uint64_t timeLimit_ = 24ull * 3600 * 1000000;
  std::vector<ToneChange> tones_;
  HostFiles files_;
};

// How a headless program run ended.
struct HeadlessOutcome {
  enum class End { kTerminated, kKeysExhausted, kTimeLimit };
  End end = End::kTerminated;
  int exitCode = -1;
  std::string report;  // the run-time error report, if one was printed
};

// Runs a program body on the machine until it ends. A program that asks for
// a key when the script is empty, or whose clock passes the limit, is
// stopped and reported as such.
HeadlessOutcome RunHeadless(HeadlessMachine& machine, const std::function<void()>& body);

}  // namespace velko
