#include "platform/door/door_machine.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace velko {
namespace {

// Input is read only while less than this waits to go out: a caller who
// never reads cannot make the door's answers pile up (the pictures are
// held back anyway while the line is busy).
constexpr size_t kMostPendingOutput = 64 * 1024;

std::string Duration(uint32_t seconds) {
  if (seconds % 60 == 0) {
    const uint32_t minutes = seconds / 60;
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  }
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace

DoorMachine::DoorMachine(std::unique_ptr<DoorConnection> connection, DoorSession session)
    : LivePc(session.saveDirectory),
      connection_(std::move(connection)),
      session_(std::move(session)),
      glyphs_(GlyphTable::Cp437()),
      encoder_(TerminalProfile::AnsiBbs(), glyphs_),
      input_(session_.telnet) {
  files_.KeepExistingFiles();
}

DoorMachine::~DoorMachine() { Finish(); }

void DoorMachine::Start() {
  WatchSignals("door");  // said in the sysop's log
  // A caller who is gone shows as a failed write (EPIPE), not as a signal
  // that would end the door before its abort path.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  const uint64_t now = Now();
  startedAt_ = lastRender_ = lastInputPoll_ = now;
  if (session_.secondsLeft) sessionEnd_ = now + uint64_t{*session_.secondsLeft} * 1000000u;
  connection_->Queue(input_.Greeting());
  const bool utf8 = session_.charset == DoorCharset::kAsked
                        ? CallerTakesUtf8()
                        : session_.charset == DoorCharset::kUtf8;
  if (utf8) {
    glyphs_ = GlyphTable::Utf8();
    input_.UseUtf8();
  }
  ServiceTimer(now);
  encoder_.Invalidate();
  ShowPicture();
}

// The caller's character set.

namespace {

// How long the caller's terminal has to answer the question of its
// character set: a line across the world and back, with time to spare.
constexpr uint64_t kCharsetAnswerMicroseconds = 1000000;

// The column of a cursor position report (ESC [ row ; column R) in bytes,
// which it is then taken out of; 0 when there is none.
unsigned TakeCursorColumn(std::string& bytes) {
  for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
    size_t i = at + 2;
    unsigned numbers[2] = {0, 0};
    for (unsigned& number : numbers) {
      const size_t first = i;
      while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && i - first < 4) {
        number = number * 10 + static_cast<unsigned>(bytes[i++] - '0');
      }
      if (i == first) break;
      if (&number == &numbers[0]) {
        if (i >= bytes.size() || bytes[i] != ';') break;
        ++i;
      }
    }
    if (i < bytes.size() && bytes[i] == 'R' && numbers[1] != 0) {
      bytes.erase(at, i + 1 - at);
      return numbers[1];
    }
  }
  return 0;
}

}  // namespace

bool DoorMachine::CallerTakesUtf8() {
  // At the start of a line, "ë" in UTF-8 (two bytes), then the question: a
  // UTF-8 terminal shows one character and answers column 2; a CP437 one
  // shows two ("├½") and answers column 3. The first picture clears both.
  Send("\r\xC3\xAB\x1b[6n");
  const uint64_t deadline = Now() + kCharsetAnswerMicroseconds;
  std::string typed;  // what came meanwhile: the answer, and keys
  char buffer[CallerInput::kTypeAheadBytes];
  unsigned column = 0;
  for (uint64_t now = Now(); now < deadline && !connection_->HungUp() && column == 0; now = Now()) {
    connection_->TryWrite(now);
    const bool owed = connection_->HasPendingOutput() && !connection_->LineFreeAt(now);
    pollfd fds[2] = {{connection_->InputDescriptor(), POLLIN, 0},
                     {owed ? connection_->OutputDescriptor() : -1, POLLOUT, 0}};
    if (PollUntil(fds, 2, now, deadline) <= 0 || !(fds[0].revents & (POLLIN | POLLHUP))) continue;
    const size_t room = sizeof buffer - typed.size();
    if (room == 0) break;  // a flood, not an answer
    typed.append(buffer, connection_->ReadSome(buffer, room));
    column = TakeCursorColumn(typed);
  }
  input_.Preload(typed);
  return column == 2;
}

// The picture.

void DoorMachine::Send(const std::string& bytes) {
  if (session_.telnet) {
    sendBytes_.clear();
    TelnetFilter::Escape(bytes, sendBytes_);
    connection_->Queue(sendBytes_);
  } else {
    connection_->Queue(bytes);
  }
}

bool DoorMachine::Backlogged(uint64_t now) const {
  // The line still carries an earlier picture (or its pace has not let the
  // time for it pass): the next picture carries every change since.
  return connection_->HungUp() || connection_->Busy(now);
}

bool DoorMachine::PushBacklog(uint64_t now) {
  if (connection_->HungUp()) return false;
  connection_->TryWrite(now);
  return !connection_->Busy(now);
}

void DoorMachine::Render() {
  frameBytes_.clear();
  const uint32_t changedRows = capturer_.Capture(*this);
  encoder_.Encode(capturer_.Picture(), frameBytes_, changedRows);
  if (frameBytes_.empty()) return;
  Send(frameBytes_);
  connection_->TryWrite(Now());
}

// Input, signals and the caller's limits.

void DoorMachine::CutOff(Cutoff why) {
  if (cutoff_ != Cutoff::kNone) return;
  cutoff_ = why;
  // One break request: the program's abort path must run once, not be cut
  // short by another request while it writes its last words.
  keyboard_.RequestBreak();
}

void DoorMachine::CheckLimits(uint64_t now) {
  if (sessionEnd_ && now >= *sessionEnd_) CutOff(Cutoff::kTimeUp);
  const uint64_t lastKey = std::max(startedAt_, input_.LastActivity());
  if (session_.idleSeconds != 0 && now >= lastKey + uint64_t{session_.idleSeconds} * 1000000u) {
    CutOff(Cutoff::kIdle);
  }
}

std::optional<uint64_t> DoorMachine::NextLimit() const {
  if (cutoff_ != Cutoff::kNone) return std::nullopt;
  std::optional<uint64_t> next = sessionEnd_;
  if (session_.idleSeconds != 0) {
    const uint64_t lastKey = std::max(startedAt_, input_.LastActivity());
    const uint64_t idleEnd = lastKey + uint64_t{session_.idleSeconds} * 1000000u;
    if (!next || idleEnd < *next) next = idleEnd;
  }
  return next;
}

pollfd DoorMachine::InputPoll() const {
  // Once the caller is gone there is nothing more to read: the dead
  // descriptor would only wake every wait at once.
  if (connection_->HungUp()) return {-1, 0, 0};
  const bool takesBytes = input_.WantsBytes(keyboard_.TypeAhead().size()) &&
                          connection_->PendingOutputBytes() <= kMostPendingOutput;
  return {connection_->InputDescriptor(), static_cast<short>(takesBytes ? POLLIN : POLLRDHUP), 0};
}

void DoorMachine::HandleInputEvents(short revents, uint64_t now) {
  if (revents & POLLIN) {
    TakeInput(now);
  } else if (revents & (POLLRDHUP | POLLHUP | POLLERR)) {
    // Gone while its bytes wait unread: a hang-up all the same.
    connection_->NoteCallerGone();
  }
  if (connection_->HungUp()) CutOff(Cutoff::kHangUp);
}

void DoorMachine::TakeInput(uint64_t now) {
  replies_.clear();
  input_.Read(*connection_, now, keyboard_.TypeAhead(), replies_);
  if (input_.TakeBreak()) keyboard_.RequestBreak();
  if (!replies_.empty()) {
    connection_->Queue(replies_);
    connection_->TryWrite(now);
  }
}

void DoorMachine::DecodeWaiting(uint64_t now) {
  replies_.clear();
  input_.Decode(now, keyboard_.TypeAhead(), replies_);
  if (input_.TakeBreak()) keyboard_.RequestBreak();
  if (!replies_.empty()) connection_->Queue(replies_);
}

void DoorMachine::HandleSignal(int signal) {
  switch (signal) {
    case SIGHUP:  // the board lost the caller
      CutOff(Cutoff::kHangUp);
      break;
    case SIGINT:
    case SIGTERM:
    case SIGQUIT:
      keyboard_.RequestBreak();
      break;
    default:  // a door has no terminal of its own to suspend or resize
      break;
  }
}

void DoorMachine::PollInput() {
  const uint64_t now = Now();
  lastInputPoll_ = now;
  DecodeWaiting(now);
  pollfd input = InputPoll();
  if (PollWithSignals(&input, 1, now, now) > 0) HandleInputEvents(input.revents, now);
  CheckLimits(now);
}

void DoorMachine::WaitOnce(std::optional<uint64_t> deadline) {
  // The program waits: a changed picture goes now, or the wait ends when
  // the spacing lets it go.
  const uint64_t before = Now();
  std::optional<uint64_t> until = deadline;
  Sooner(until, OfferFrame(before, FrameMoment::kProgramWaits, WaitLength(before, deadline)));
  const uint64_t now = Now();
  Sooner(until, input_.Deadline());
  Sooner(until, NextLimit());
  // A picture held back by the line's pace goes when the line is free.
  const std::optional<uint64_t> lineFree = connection_->LineFreeAt(now);
  const bool pictureOwed = PictureChanged();
  if (pictureOwed || connection_->HasPendingOutput()) Sooner(until, lineFree);
  const int output = connection_->HungUp() ? -1 : connection_->OutputDescriptor();
  const bool waitWritable = connection_->HasPendingOutput() && !lineFree;
  pollfd fds[2] = {InputPoll(), {waitWritable ? output : -1, POLLOUT, 0}};
  const int ready = PollWithSignals(fds, 2, now, until);
  const uint64_t after = Now();
  if (ready > 0 && (fds[1].revents & POLLOUT)) connection_->TryWrite(after);
  if (ready > 0) HandleInputEvents(fds[0].revents, after);
  DecodeWaiting(after);
  if (ready > 0 && (fds[1].revents & (POLLERR | POLLHUP))) {
    connection_->TryWrite(after);  // finds the caller gone
    if (connection_->HungUp()) CutOff(Cutoff::kHangUp);
  }
  // Still in the program's wait: a picture held back (by the spacing or the
  // line) may go now.
  OfferFrame(after, FrameMoment::kProgramWaits, WaitLength(after, deadline));
  if (connection_->HungUp()) CutOff(Cutoff::kHangUp);
  CheckLimits(after);
  EndWait(after);
}

// The end.

std::string DoorMachine::Notice() const {
  switch (cutoff_) {
    case Cutoff::kTimeUp:
      return "Your time on the board is up.";
    case Cutoff::kIdle:
      return "No key for " + Duration(session_.idleSeconds) + ": the door closes.";
    case Cutoff::kNone:
    case Cutoff::kHangUp:
      break;
  }
  return "";
}

void DoorMachine::Finish() {
  if (finished_) return;
  finished_ = true;
  if (!connection_->HungUp()) {
    // The last picture, whole, whatever the line's pace.
    connection_->Drain(kFinalDrainMilliseconds);
    frameBytes_.clear();
    const uint32_t changedRows = capturer_.Capture(*this);
    encoder_.Encode(capturer_.Picture(), frameBytes_, changedRows);
    // Attributes reset, the cursor on the row below the program's cursor,
    // the notice of a time limit there, the cursor shown.
    const CellPosition cursor = GetCursorPosition();
    const unsigned row = cursor.row < kScreenRows ? cursor.row : kScreenRows - 1;
    const unsigned column = cursor.column < kScreenColumns ? cursor.column : 0;
    frameBytes_ +=
        "\x1b[0m\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
    if (column != 0) frameBytes_ += "\r\n";
    // A limit reached after the file was put in place did not end the
    // program (it ended as saved): no notice says otherwise.
    const std::string notice = keyboard_.BreakHeld() ? "" : Notice();
    if (!notice.empty()) frameBytes_ += notice + "\r\n";
    frameBytes_ += "\x1b[?25h";
    Send(frameBytes_);
    connection_->Drain(kFinalDrainMilliseconds);
  }
  files_.DiscardOpenFiles();
  signals_.reset();
  connection_->Restore();
}

void DoorMachine::LogEnd() const {
  const std::string who = session_.caller.empty() ? "door" : "door (" + session_.caller + ")";
  switch (cutoff_) {
    case Cutoff::kHangUp:
      std::fprintf(stderr, "%s: the caller hung up\n", who.c_str());
      break;
    case Cutoff::kTimeUp:
      std::fprintf(stderr, "%s: the caller's time ran out\n", who.c_str());
      break;
    case Cutoff::kIdle:
      std::fprintf(stderr, "%s: no key for %s\n", who.c_str(),
                   Duration(session_.idleSeconds).c_str());
      break;
    case Cutoff::kNone:
      break;
  }
  if (!files_.LastSavedPath().empty()) {
    std::fprintf(stderr, "%s: saved %s\n", who.c_str(), files_.LastSavedPath().c_str());
  }
  for (const HostFiles::FailedSave& failed : files_.FailedSaves()) {
    std::fprintf(stderr, "%s: %s\n", who.c_str(), failed.Sentence(true).c_str());
  }
}

void DoorMachine::Terminate(uint8_t exitCode, const char* report) {
  HoldBreakSignals();
  Finish();
  if (report != nullptr) std::fprintf(stderr, "%s\n", report);
  LogEnd();
  std::fflush(stderr);
  std::exit(exitCode);
}

}  // namespace velko
