// The emulated PC run in real time for someone at the other end of an input
// and a screen (a terminal, a board's caller): what the terminal and door
// platforms share. The keys the input brings and a break request, delays on
// CLOCK_MONOTONIC paced to the program's own clock, the BIOS time of day from
// the host's clock, files in a host directory, and the picture shown as the
// program works. A platform derived from it says how its input is read
// (PollInput), how it waits (WaitOnce) and how the picture is shown
// (Render, Backlogged, PushBacklog); when it is shown is decided here, for
// both (frame_moments.h).
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/common/frame_moments.h"
#include "platform/common/signal_relay.h"
#include "platform/host/host_files.h"
#include "platform/pc/interactive_pc.h"

namespace velko {

class LivePc : public InteractivePc {
 public:
  // Machine: the break request (checked at most once a millisecond), time
  // and files.
  bool BreakRequested() override;
  // A program reads the clock between its operations (none of the console's
  // reads it), often to wait: a changed picture may go then.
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
  // How long a wait until deadline (none: until input) lasts from now.
  static std::optional<uint64_t> WaitLength(uint64_t now, std::optional<uint64_t> deadline) {
    if (!deadline) return std::nullopt;
    return *deadline > now ? *deadline - now : 0;
  }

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

  // The picture is offered a frame only between two of the program's
  // operations: where the console asks for a break request (after each of
  // its operations and the intro's), where the program reads the clock,
  // delays, polls or waits for the keyboard; never on a store, so that no
  // frame shows a write half done (stores only note the rows they change).
  // DecideFrame (frame_moments.h) says whether it goes now; OfferFrame
  // returns when a changed picture held back by the spacing is due, for a
  // wait to end then. A look at an unchanged picture is no frame.
  std::optional<uint64_t> OfferFrame(uint64_t now, FrameMoment moment,
                                     std::optional<uint64_t> waitMicroseconds = 0);
  // A changed picture now whatever the spacing, if the other end has taken
  // the earlier ones (a redraw, the end).
  void ShowPicture();
  bool PictureChanged() const { return shownGeneration_ != VideoGeneration(); }
  // The picture goes at its next frame even if the program has not changed
  // it (the way it is drawn has).
  void ForgetShownPicture() { shownGeneration_ = ~uint64_t{0}; }
  void MaybeRender();

  // Sends the picture; the other end has taken every earlier one.
  virtual void Render() = 0;
  // Whether the other end has not taken all of an earlier frame yet.
  virtual bool Backlogged(uint64_t now) const = 0;
  // Sends what of the backlog the other end takes without waiting; whether
  // it has taken it all.
  virtual bool PushBacklog(uint64_t now) = 0;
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
  // The last frame sent (or push of a backlog), and the one before.
  uint64_t lastRender_ = 0;
  uint64_t renderBefore_ = 0;
  uint64_t lastInputPoll_ = 0;

 private:
  void NoteRender(uint64_t now);
  void SendPicture();

  unsigned workCounter_ = 0;
  uint64_t shownGeneration_ = ~uint64_t{0};
};

}  // namespace velko
