// The emulated PC run in real time for someone at the other end of an input
// and a screen (a terminal, a board's caller): what the terminal and door
// platforms share. The keys the input brings and a break request, delays on
// CLOCK_MONOTONIC paced to the program's own clock, the BIOS time of day from
// the host's clock, files in a host directory, and the picture shown as the
// program works. A platform derived from it says how its input is read
// (PollInput), how it waits (WaitOnce) and how the picture is shown
// (Render).
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/common/signal_relay.h"
#include "platform/host/host_files.h"
#include "platform/pc/interactive_pc.h"

namespace velko {

class LivePc : public InteractivePc {
 public:
  // Continuous work is shown at least this often.
  static constexpr uint64_t kFrameIntervalMicroseconds = 16000;

  // Machine: the break request (checked at most once a millisecond), time
  // and files.
  bool BreakRequested() override;
  // A program reads the clock between its operations (none of the console's
  // reads it), so a due frame of continuous work may go then too.
  uint32_t Microseconds() override;
  void Delay(uint32_t microseconds) override;
  FileCreation CreateFile(const PascalString& name) override { return files_.Create(name); }
  uint16_t WriteFile(uint16_t handle, const uint8_t* data, uint16_t count) override {
    return files_.Write(handle, data, count);
  }
  uint16_t CloseFile(uint16_t handle) override;

 protected:
  // Files go into saveDirectory; the BIOS tick count starts at the host's
  // time of day, from which programs seed their random numbers.
  explicit LivePc(std::string saveDirectory = ".");

  // How long the end waits for the other end (a slow terminal, a caller's
  // line) to take the last picture.
  static constexpr int kFinalDrainMilliseconds = 2000;

  // CLOCK_MONOTONIC in microseconds.
  static uint64_t Now();
  // The wait of WaitOnce, as both real-time platforms wait: its deadline is
  // the earliest of the program's (none: no limit) and those the platform
  // adds with Sooner; PollUntil waits until one of fds is ready, a signal
  // arrives or the clock reaches it (now is the clock at the call); and
  // EndWait, once the platform has taken what woke it, notes the keyboard
  // poll and runs the timer's interrupts up to after.
  static void Sooner(std::optional<uint64_t>& until, std::optional<uint64_t> time) {
    if (time && (!until || *time < *until)) until = time;
  }
  static int PollUntil(pollfd* fds, nfds_t count, uint64_t now, std::optional<uint64_t> until);

  // The signals (signal_relay.h), one relay for the process. WatchSignals
  // installs it at the start; a platform without it would ignore a break
  // or hang-up signal, so where it cannot be installed the run ends at
  // once, with a line on standard error that who begins, before the other
  // end is sent anything. PollWithSignals polls fds (at most three) and the
  // relay's pipe as PollUntil does (until now: a look without waiting),
  // handing each signal noted to HandleSignal first, and returns how many
  // of fds are ready (-1 on an error).
  void WatchSignals(const std::string& who);
  int PollWithSignals(pollfd* fds, nfds_t count, uint64_t now, std::optional<uint64_t> until);
  virtual void HandleSignal(int /*signal*/) {}
  // From the end on the exit code is decided: a break signal can no longer
  // be acted on, and once the relay is gone its default action would kill
  // the process instead, replacing the promised code with "killed by
  // SIGINT". Held back, such a signal stays pending until the process has
  // ended.
  static void HoldBreakSignals();
  void EndWait(uint64_t after) {
    lastInputPoll_ = after;
    ServiceTimer(after);
  }
  // The program's clock (see ProgramClock). Tones are stamped with it, so
  // what is heard keeps the durations of the delays.
  uint64_t ProgramTime() { return clock_.At(Now()); }

  // Continuous work is shown every kFrameIntervalMicroseconds, and only
  // between two of the program's operations: where the console asks for a
  // break request (after each of its operations and the intro's), where the
  // program reads the clock, delays or polls the keyboard; never on a store,
  // so that no frame shows a write half done (stores only note the rows
  // they change).
  void MaybeRender();
  void RenderIfDue(uint64_t now) {
    if (now - lastRender_ >= kFrameIntervalMicroseconds) Render();
  }

  // Sends the picture if it may have changed (and the other end can take
  // it); sets lastRender_.
  virtual void Render() = 0;
  // PollInput reads keys and signals without waiting and sets
  // lastInputPoll_; WaitOnce wakes for input, a signal, a key timeout,
  // writable output or the deadline.
  void BetweenKeyPolls() override { MaybeRender(); }
  uint64_t HostTime() const override { return Now(); }

  HostFiles files_;
  // What a fatal signal's handler puts back (the platform fills in its
  // part), and the relay.
  EmergencyState emergency_;
  std::unique_ptr<SignalRelay> signals_;
  uint64_t lastRender_ = 0;
  uint64_t lastInputPoll_ = 0;

 private:
  unsigned workCounter_ = 0;
};

}  // namespace velko
