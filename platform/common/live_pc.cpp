/*
 * Runs the emulated PC against the real clock, settling when to look at the keyboard, when to
 * sleep and when the picture goes out. Break checks, clock reads, short delays and every 64th key
 * poll lead to OfferFrame, which asks DecideFrame and then sends the picture or pushes the
 * backlog. ShowPicture skips that decision but still respects the backlog. WatchSignals has to run
 * before PollWithSignals can deliver a signal.
 */
#include "platform/common/live_pc.h"

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velko {

LivePc::LivePc(std::string saveDirectory) : files_(std::move(saveDirectory)) {
  emergency_.pendingTemporaryPath = files_.PendingTemporaryPath();
  const time_t now = time(nullptr);
  tm local{};
  if (localtime_r(&now, &local) != nullptr) {
    SetTimeOfDay(static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec));
  }
}

uint64_t LivePc::Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

// A deadline already passed gives a zero timeout, so the call only looks; no deadline gives a null
// timeout, which waits without limit. A wait of 1,500,000 becomes 1 s and 500,000,000 ns.
int LivePc::PollUntil(pollfd* fds, nfds_t count, uint64_t now, std::optional<uint64_t> until) {
  timespec timeout{};
  timespec* timeoutPointer = nullptr;
  if (until) {
    const uint64_t wait = *until > now ? *until - now : 0;
    timeout.tv_sec = static_cast<time_t>(wait / 1000000u);
    timeout.tv_nsec = static_cast<long>((wait % 1000000u) * 1000u);
    timeoutPointer = &timeout;
  }
  return ppoll(fds, count, timeoutPointer, nullptr);
}

std::optional<uint64_t> LivePc::OfferFrame(uint64_t now, FrameMoment moment,
                                           std::optional<uint64_t> waitMicroseconds) {
  const bool changed = PictureChanged();
  const FrameDecision decision = DecideFrame(
      {moment, waitMicroseconds, changed, Backlogged(now), now - lastRender_, now - renderBefore_});
  switch (decision.action) {
    case FrameDecision::Action::kNone:
      break;
    case FrameDecision::Action::kPushBacklog:
      // A push counts as a frame for the spacing even when it leaves some of the backlog behind.
      NoteRender(now);
      if (PushBacklog(now) && changed) SendPicture();
      break;
    case FrameDecision::Action::kSend:
      NoteRender(now);
      SendPicture();
      break;
  }
  if (!decision.dueInMicroseconds) return std::nullopt;
  // With 3000 since the last frame and 9000 since the one before, the waits left are 5000 and
  // 7000, so the result is now + 5000.
  return now + *decision.dueInMicroseconds;
}

void LivePc::ShowPicture() {
  const uint64_t now = Now();
  const bool backlogged = Backlogged(now);
  if (!backlogged && !PictureChanged()) return;
  NoteRender(now);
  // While some backlog remains the picture is not sent and shownGeneration_ stays as it was, so a
  // change is still pending for a later offer.
  if (backlogged && !PushBacklog(now)) return;
  if (PictureChanged()) SendPicture();
}

void LivePc::NoteRender(uint64_t now) {
  renderBefore_ = lastRender_;
  lastRender_ = now;
}

void LivePc::SendPicture() {
  shownGeneration_ = VideoGeneration();
  Render();
}

void LivePc::WatchSignals(const std::string& who) {
  signals_ = std::make_unique<SignalRelay>(emergency_);
  if (signals_->Installed()) return;
  std::fprintf(stderr, "%s: cannot watch for signals: %s\n", who.c_str(),
               std::strerror(signals_->SetupError()));
  std::exit(1);
}

int LivePc::PollWithSignals(pollfd* fds, nfds_t count, uint64_t now,
                            std::optional<uint64_t> until) {
  constexpr nfds_t kMostDescriptors = 3;
  pollfd all[kMostDescriptors + 1];
  // The array keeps one slot for the relay's pipe, so descriptors past the third are not polled.
  count = std::min(count, kMostDescriptors);
  std::copy(fds, fds + count, all);
  // Without a relay the descriptor is -1, an entry that ppoll ignores.
  all[count] = {signals_ ? signals_->Descriptor() : -1, POLLIN, 0};
  const int ready = PollUntil(all, count + 1, now, until);
  if (ready < 0) return ready;
  if (ready > 0 && (all[count].revents & POLLIN)) {
    for (int signal : signals_->Take()) HandleSignal(signal);
  }
  // The relay's pipe is left out of the count, so a wake by a signal alone returns 0, as a timeout
  // does.
  int readyDescriptors = 0;
  for (nfds_t i = 0; i < count; ++i) {
    fds[i].revents = ready > 0 ? all[i].revents : 0;
    if (fds[i].revents != 0) ++readyDescriptors;
  }
  return readyDescriptors;
}

void LivePc::HoldBreakSignals() {
  sigset_t breakSignals;
  sigemptyset(&breakSignals);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&breakSignals, signal);
  sigprocmask(SIG_BLOCK, &breakSignals, nullptr);
}

void LivePc::MaybeRender() {
  // Reading the clock on every turn of a polling loop would cost more than
  // the turns.
  if (++workCounter_ < 64) return;
  workCounter_ = 0;
  OfferFrame(Now(), FrameMoment::kProgramWaits);
}

// Machine: keys.

bool LivePc::BreakRequested() {
  const uint64_t now = Now();
  if (now - lastInputPoll_ >= 1000) PollInput();
  // Asked between two operations: a frame of continuous work may go now.
  OfferFrame(now, FrameMoment::kBetweenOperations);
  return keyboard_.BreakRequested();
}

// Machine: files.

uint16_t LivePc::CloseFile(uint16_t handle) {
  const uint16_t error = files_.Close(handle);
  // The file is in place, whole: a break request (a Ctrl-C, a caller's
  // hang-up or time limit) waits for the next key read.
  if (error == dos_error::kNone) keyboard_.HoldBreak();
  return error;
}

// Machine: time.

uint32_t LivePc::Microseconds() {
  const uint64_t now = Now();
  OfferFrame(now, FrameMoment::kProgramWaits);
  // Keeps the low 32 bits, so the value wraps about every 71.6 minutes; unsigned differences
  // across one wrap still come out right.
  return static_cast<uint32_t>(now);
}

void LivePc::Delay(uint32_t microseconds) {
  ProgramTime();
  uint64_t now = Now();
  clock_.Add(microseconds);
  if (!clock_.WorthASleep(now)) {
    // Too short to sleep: the time adds up until a slice is worth it.
    BreakRequested();  // looks at the keyboard now and then, for Ctrl-C, and shows a due frame
    ServiceTimer(now);
    return;
  }
  ServiceTimer(SleepUntilProgramTime(now));
}

}  // namespace velko
