// The emulated PC behind a bulletin board's door: its text screen goes to the
// caller's terminal as CP437 and ANSI-BBS through the frame encoder, the
// caller's keys (through telnet where the connection is raw) become the
// keyboard, CLOCK_MONOTONIC is the clock, the speaker is silent, and files
// are saved into the sysop's directory, never over another caller's.
//
// The caller's session can end under the program: the caller hangs up, the
// time the board gave the caller runs out, or the caller types nothing for
// too long. Each is a break request, so the program ends through its own
// abort path as it would on Ctrl-Break; a time limit adds a one-line notice
// under the program's last picture.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/door/door_connection.h"
#include "platform/door/telnet_filter.h"
#include "platform/host/host_files.h"
#include "platform/pc/emulated_pc.h"
#include "platform/terminal/frame_encoder.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/signal_relay.h"

namespace velko {

struct DoorSession {
  std::string saveDirectory;
  bool telnet = false;                  // the connection carries the telnet protocol
  uint32_t lineBitsPerSecond = 0;       // pace the output to this rate; 0: do not
  std::optional<uint32_t> secondsLeft;  // the caller's time on the board
  uint32_t idleSeconds = 300;           // 0: no limit
  // For the sysop's log lines: "node 3, Nyx", or "".
  std::string caller;
};

class DoorMachine : public EmulatedPc {
 public:
  static constexpr uint64_t kFrameIntervalMicroseconds = 16000;
  static constexpr uint64_t kSleepThresholdMicroseconds = 1000;
  static constexpr uint64_t kFallenBehindMicroseconds = 50000;

  // Why the session ended under the program, if it did.
  enum class Cutoff { kNone, kHangUp, kTimeUp, kIdle };

  DoorMachine(std::unique_ptr<DoorConnection> connection, DoorSession session);
  ~DoorMachine() override;

  // The telnet offers, the first picture and the signal handlers.
  void Start();

  // Machine: keys, time, files and the end.
  bool KeyAvailable() override;
  KeyStroke ReadKey() override;
  void FlushKeyboard() override;
  bool BreakRequested() override;
  void ClearBreakRequest() override { breakRequested_ = false; }
  void WaitForInput() override;
  uint32_t Microseconds() override { return static_cast<uint32_t>(Now()); }
  void Delay(uint32_t microseconds) override;
  FileCreation CreateFile(const PascalString& name) override { return files_.Create(name); }
  uint16_t WriteFile(uint16_t handle, const uint8_t* data, uint16_t count) override {
    return files_.Write(handle, data, count);
  }
  uint16_t CloseFile(uint16_t handle) override;
  [[noreturn]] void Terminate(uint8_t exitCode, const char* report) override;

  Cutoff cutoff() const { return cutoff_; }
  // The end without the exit: the last picture (and notice), the caller's
  // terminal left with its attributes reset and the cursor shown.
  void Finish();

 protected:
  // Stores and port writes may change the picture: continuous work is shown
  // every kFrameIntervalMicroseconds (or as the line's pace allows).
  void DisplayMayHaveChanged() override { MaybeRender(); }

 private:
  static uint64_t Now();
  uint64_t ProgramTime();
  // Queues bytes for the caller, as telnet data where the line is telnet.
  void Send(const std::string& bytes);
  void Render();
  void MaybeRender();
  void PollInput();
  void WaitOnce(std::optional<uint64_t> deadline);
  void HandleInputBytes(uint64_t now);
  void HandleSignals();
  // The caller's time and idleness, against the clock.
  void CheckLimits(uint64_t now);
  void CutOff(Cutoff why);
  std::optional<uint64_t> NextLimit() const;
  std::string Notice() const;
  void LogEnd() const;

  HostFiles files_;
  std::unique_ptr<DoorConnection> connection_;
  DoorSession session_;
  GlyphTable glyphs_;  // before the encoder, which keeps a reference
  FrameEncoder encoder_;
  KeyDecoder decoder_;
  TelnetFilter telnet_;
  EmergencyState emergency_;
  std::unique_ptr<SignalRelay> signals_;
  std::deque<KeyStroke> keys_;
  std::vector<DecodedKey> decoded_;
  std::string input_;
  std::string data_;
  std::string replies_;
  std::string frameBytes_;
  std::string sendBytes_;
  bool breakRequested_ = false;
  // A file has been put in place since the last key read: a break request
  // (a hang-up, a time limit) waits for the next one (see CloseFile).
  bool breakHeld_ = false;
  Cutoff cutoff_ = Cutoff::kNone;
  bool finished_ = false;
  uint64_t renderedGeneration_ = ~uint64_t{0};
  uint64_t lastRender_ = 0;
  uint64_t lastInputPoll_ = 0;
  uint64_t lastKey_ = 0;
  std::optional<uint64_t> sessionEnd_;
  unsigned workCounter_ = 0;
  bool deadlineValid_ = false;
  uint64_t deadline_ = 0;
};

}  // namespace velko
