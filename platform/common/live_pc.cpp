#include "platform/common/live_pc.h"

#include <time.h>

namespace velko {

LivePc::LivePc(std::string saveDirectory) : files_(std::move(saveDirectory)) {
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
      NoteRender(now);
      if (PushBacklog(now) && changed) SendPicture();
      break;
    case FrameDecision::Action::kSend:
      NoteRender(now);
      SendPicture();
      break;
  }
  if (!decision.dueInMicroseconds) return std::nullopt;
  return now + *decision.dueInMicroseconds;
}

void LivePc::ShowPicture() {
  const uint64_t now = Now();
  const bool backlogged = Backlogged(now);
  if (!backlogged && !PictureChanged()) return;
  NoteRender(now);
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
