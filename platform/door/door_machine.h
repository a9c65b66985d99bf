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

#include "platform/common/live_pc.h"
#include "platform/door/caller_input.h"
#include "platform/door/door_connection.h"
#include "platform/door/door_options.h"
#include "platform/door/telnet_filter.h"
#include "platform/terminal/frame_capture.h"
#include "platform/terminal/frame_encoder.h"

namespace velko {

struct DoorSession {
  std::string saveDirectory;
  bool telnet = false;                  // the connection carries the telnet protocol
  uint32_t lineBitsPerSecond = 0;       // pace the output to this rate; 0: do not
  std::optional<uint32_t> secondsLeft;  // the caller's time on the board
  uint32_t idleSeconds = 300;           // 0: no limit
  DoorCharset charset = DoorCharset::kAsked;
  // For the sysop's log lines: "node 3, Nyx", or "".
  std::string caller;
};

class DoorMachine : public LivePc {
 public:
  // Why the session ended under the program, if it did.
  enum class Cutoff { kNone, kHangUp, kTimeUp, kIdle };

  DoorMachine(std::unique_ptr<DoorConnection> connection, DoorSession session);
  ~DoorMachine() override;

  // The telnet offers, the first picture and the signal handlers.
  void Start();

  // Machine: the end.
  [[noreturn]] void Terminate(uint8_t exitCode, const char* report) override;

  Cutoff cutoff() const { return cutoff_; }
  // The end without the exit: the last picture (and notice), the caller's
  // terminal left with its attributes reset and the cursor shown.
  void Finish();

 private:
  // Whether the caller's terminal takes UTF-8: asked at connect (a two-byte
  // character sent, and how far it moved the cursor); no answer in time,
  // CP437. Keys typed meanwhile are kept.
  bool CallerTakesUtf8();
  // Queues bytes for the caller, as telnet data where the line is telnet.
  void Send(const std::string& bytes);
  // The picture goes as the line's pace allows.
  void Render() override;
  bool Backlogged(uint64_t now) const override;
  bool PushBacklog(uint64_t now) override;
  void PollInput() override;
  void WaitOnce(std::optional<uint64_t> deadline) override;
  // Reads and decodes what the key queue can take; queues telnet answers.
  void TakeInput(uint64_t now);
  // The input's descriptor and the events to wait for: readable only while
  // the input takes bytes, so that a full key queue pushes back on the
  // caller; the peer's hang-up always.
  pollfd InputPoll() const;
  void HandleInputEvents(short revents, uint64_t now);
  // Decodes bytes already read, as far as the key queue has room.
  void DecodeWaiting(uint64_t now);
  void HandleSignal(int signal) override;
  // The caller's time and idleness, against the clock.
  void CheckLimits(uint64_t now);
  void CutOff(Cutoff why);
  std::optional<uint64_t> NextLimit() const;
  std::string Notice() const;
  void LogEnd() const;

  std::unique_ptr<DoorConnection> connection_;
  DoorSession session_;
  GlyphTable glyphs_;  // before the encoder, which keeps a reference
  FrameCapturer capturer_;
  FrameEncoder encoder_;
  CallerInput input_;
  std::string replies_;
  std::string frameBytes_;
  std::string sendBytes_;
  Cutoff cutoff_ = Cutoff::kNone;
  bool finished_ = false;
  uint64_t startedAt_ = 0;
  std::optional<uint64_t> sessionEnd_;
};

}  // namespace velko
