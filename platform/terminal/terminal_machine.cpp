#include "platform/terminal/terminal_machine.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/sound/square_wave.h"

namespace velko {

TerminalMachine::TerminalMachine(std::unique_ptr<TerminalDevice> device,
                                 std::unique_ptr<AudioSink> audio, TerminalOptions options)
    : device_(std::move(device)),
      audio_(std::move(audio)),
      options_(std::move(options)),
      encoder_(options_.profile, options_.glyphs),
      colourMode_(options_.profile.colourMode),
      decoder_(options_.inputCharacters) {
  // Shaped only once the start's answers say the style can be put back.
  encoder_.SetShapesCursor(false);
  emergency_.terminalFd = device_->Descriptor();
  emergency_.found = device_->Found();
}

TerminalMachine::~TerminalMachine() { Finish(); }

void TerminalMachine::Start() {
  // Before the terminal is touched: without the relay a resize would
  // never be drawn either.
  WatchSignals(options_.programName);
  device_->EnterRawMode();
  // Push what the terminal shows into its scroll-back, so the picture starts
  // on a clean screen and the shell's history stays.
  if (const auto size = device_->WindowSize()) {
    std::string scroll = "\x1b[" + std::to_string(size->rows) + ";1H";
    for (int i = 0; i < size->rows; ++i) scroll += '\n';
    device_->Queue(scroll);
  }
  // The cursor style as found and, without truecolour announced, whether
  // the terminal keeps a 24-bit colour and whether it reports its palette;
  // then the device attributes, whose answer ends the wait for the others.
  // The first picture does not wait.
  std::string queries = TerminalCursorStyle::Query();
  if (options_.profile.colourMode != ColourMode::kTrueColour) {
    queries += DirectColourProbe::Query() + TerminalPalette::Queries();
    paletteQueried_ = true;
  } else {
    queries += kDeviceAttributesRequest;
  }
  device_->Queue(queries);
  deviceAttributesAsked_ = 1;
  decoder_.ExpectAnswers(Now());
  ServiceTimer(Now());
  Redraw();
  // The program's time starts with the first picture: a slow start (the
  // sound device opening beside it, a busy host) is caught up in the
  // program's first delays instead of putting every moment after it late.
  ProgramTime();
  // The cleared screen is no frame of the program's: its first picture goes
  // out at once, not a frame tick later.
  lastRender_ = Now() - kFrameTickMicroseconds;
}

// The picture.

bool TerminalMachine::PushBacklog(uint64_t) {
  device_->TryWrite();
  return !device_->HasPendingOutput();
}

void TerminalMachine::Render() {
  unencodedRows_ |= capturer_.Capture(*this, paletteInUse_);
  const Frame* shown = &capturer_.Picture();
  const uint32_t clearedBackground = paletteInUse_ ? 0 : ColourRgb(0);
  if (ShowsView()) {
    const ViewPlacement placement = PlaceView(*shown, visible_.rows, view_.top, clearedBackground);
    if (placement == view_) {
      unencodedRows_ = (unencodedRows_ >> view_.top) & ((1u << view_.rows) - 1);
    } else {
      unencodedRows_ = FrameEncoder::kEveryRow;  // every row shows another
      if (placement.hint) RequestLargerWindow();
      view_ = placement;
    }
    // The hint as the BIOS's reverse video, black on light grey.
    const CellLook hintLook = paletteInUse_ ? CellLook{' ', false, 0, 7}
                                            : CellLook{' ', false, ColourRgb(0), ColourRgb(7)};
    viewFrame_ = ViewFrame(*shown, view_, hintLook);
    shown = &viewFrame_;
  } else if (!ShowsEverything(*shown, visible_, clearedBackground)) {
    if (!tooSmall_) {
      tooSmall_ = true;
      ShowTooSmallNotice();
      RequestLargerWindow();
    }
    return;
  }
  if (tooSmall_) {
    tooSmall_ = false;
    encoder_.Invalidate();
  }
  frameBytes_.clear();
  if (paletteInUse_) {
    // The DAC's colours into the terminal's palette first.
    std::array<uint32_t, TerminalPalette::kEntries> colours;
    for (uint8_t i = 0; i < TerminalPalette::kEntries; ++i) colours[i] = ColourRgb(i);
    palette_.Follow(colours, frameBytes_);
  }
  encoder_.Encode(*shown, frameBytes_, unencodedRows_);
  unencodedRows_ = 0;
  if (!cursorProbeSent_ && encoder_.ChangedCursorShape()) {
    // The first shape the program gives the cursor: just before it, what
    // CSI 0 SP q gives is asked, so the end knows whether 0 puts back the
    // style found.
    frameBytes_.insert(0, TerminalCursorStyle::DefaultProbe());
    cursorProbeSent_ = true;
    cursorStyle_.SetProbeFence(++deviceAttributesAsked_);
    decoder_.ExpectAnswers(Now());
  }
  if (paletteInUse_) AppendPaletteCheck();
  const CellPosition cursor = GetCursorPosition();
  // Where the shell's prompt goes if a signal ends the program: below the
  // cursor, or below the window's last row when the cursor is out of sight.
  if (const std::optional<unsigned> cursorRow = CursorWindowRow()) {
    emergency_.cursorRow = static_cast<sig_atomic_t>(*cursorRow + 1);
    emergency_.cursorColumn = cursor.column < kScreenColumns ? cursor.column + 1 : 1;
  } else {
    emergency_.cursorRow = static_cast<sig_atomic_t>(visible_.rows);
    emergency_.cursorColumn = kScreenColumns;
  }
  emergency_.resetCursorShape = encoder_.ChangedCursorShape();
  if (frameBytes_.empty()) return;
  device_->Queue(frameBytes_);
  device_->TryWrite();
  PrepareSoundAfterFirstFrame();
}

void TerminalMachine::AppendPaletteCheck() {
  if (palette_.Check() != PaletteCheck::kNotMade) return;
  const std::string check = palette_.CheckQuery(deviceAttributesAsked_ + 1);
  if (check.empty()) return;
  frameBytes_ += check;
  frameBytes_ += kDeviceAttributesRequest;
  ++deviceAttributesAsked_;
  decoder_.ExpectAnswers(Now());
}

void TerminalMachine::PrepareSoundAfterFirstFrame() {
  if (soundPrepared_ || !options_.prepareSoundAfterFirstFrame) return;
  soundPrepared_ = true;
  audio_->Prepare();
}

void TerminalMachine::Redraw() {
  windowSize_ = device_->WindowSize();
  visible_ = windowSize_ ? VisibleAreaFor(windowSize_->columns, windowSize_->rows) : VisibleArea{};
  encoder_.SetVisibleArea(visible_.columns, visible_.rows);
  encoder_.SetWrapsAfterLastColumn(windowSize_ &&
                                   windowSize_->columns == static_cast<int>(visible_.columns));
  encoder_.Invalidate();
  // A window that has the size asked for gets its own back even from a
  // signal's end.
  const bool granted = windowSizeRequested_ && windowSize_ &&
                       windowSize_->columns == requestedWindowSize_.columns &&
                       windowSize_->rows == requestedWindowSize_.rows;
  emergency_.restoreWindowColumns = granted ? originalWindowSize_.columns : 0;
  emergency_.restoreWindowRows = granted ? originalWindowSize_.rows : 0;
  tooSmall_ = false;
  view_ = ViewPlacement{view_.top, 0, false};  // placed afresh
  ForgetShownPicture();
  ShowPicture();
}

bool TerminalMachine::ShowsView() const {
  return windowSize_ && windowSize_->columns >= kScreenColumns &&
         windowSize_->rows >= static_cast<int>(kMinimumViewRows) && windowSize_->rows < kScreenRows;
}

std::optional<unsigned> TerminalMachine::CursorWindowRow() const {
  const unsigned row = GetCursorPosition().row;
  if (!ShowsView()) return row < visible_.rows ? std::optional<unsigned>(row) : std::nullopt;
  if (row < view_.top || row >= view_.top + view_.rows) return std::nullopt;
  return row - view_.top;
}

void TerminalMachine::ShowTooSmallNotice() {
  std::string notice = "Please make the terminal at least 80x25";
  if (windowSize_) {
    notice += " (now " + std::to_string(windowSize_->columns) + "x" +
              std::to_string(windowSize_->rows) + ")";
    if (notice.size() > static_cast<size_t>(windowSize_->columns))
      notice.resize(windowSize_->columns);
  }
  device_->DiscardPendingOutput();
  device_->Queue("\x1b[0m\x1b[?25l\x1b[H\x1b[2J" + notice);
  device_->TryWrite();
  encoder_.Invalidate();
}

void TerminalMachine::AwaitWindowSize(TerminalDevice::Size size) {
  constexpr uint64_t kResizeWaitMicroseconds = 500000;
  const uint64_t deadline = Now() + kResizeWaitMicroseconds;
  while (Now() < deadline) {
    const auto now = device_->WindowSize();
    if (!now || (now->columns == size.columns && now->rows == size.rows)) return;
    const timespec pause{0, 10000000};
    nanosleep(&pause, nullptr);
  }
}

void TerminalMachine::RequestLargerWindow() {
  // Never while ending: the window has been given back by then.
  if (finished_ || windowSizeRequested_ || !windowSize_ || !options_.profile.asksWindowSize) return;
  windowSizeRequested_ = true;
  originalWindowSize_ = *windowSize_;
  requestedWindowSize_.columns =
      windowSize_->columns > kScreenColumns ? windowSize_->columns : kScreenColumns;
  requestedWindowSize_.rows = windowSize_->rows > kScreenRows ? windowSize_->rows : kScreenRows;
  device_->Queue(WindowSizeRequest(requestedWindowSize_.columns, requestedWindowSize_.rows));
  device_->TryWrite();
}

std::string TerminalMachine::GiveWindowBack() {
  if (!windowSizeRequested_) return "";
  windowSizeRequested_ = false;
  emergency_.restoreWindowColumns = 0;
  emergency_.restoreWindowRows = 0;
  const auto size = device_->WindowSize();
  // A window that the emulator did not resize, or that the user has resized
  // since, stays as it is.
  if (!size || size->columns != requestedWindowSize_.columns ||
      size->rows != requestedWindowSize_.rows) {
    return "";
  }
  return WindowSizeRequest(originalWindowSize_.columns, originalWindowSize_.rows);
}

// Input and signals.

void TerminalMachine::HandleInputBytes(uint64_t now) {
  input_.clear();
  device_->ReadAvailable(input_);
  decoded_.clear();
  decoder_.Feed(input_, now, decoded_);
  decoder_.Expire(now, decoded_);
  for (const DecodedKey& key : decoded_) {
    if (key.report.kind != TerminalReport::Kind::kNone) {
      TakeReport(key.report);
    } else if (key.isBreak) {
      keyboard_.RequestBreak();
    } else if (key.isSuspend) {
      Suspend();  // as the terminal's own Ctrl-Z would outside raw mode
    } else {
      keyboard_.Type(key.key);
    }
  }
}

void TerminalMachine::TakeReport(const TerminalReport& report) {
  cursorStyle_.Take(report);
  emergency_.cursorStyle = cursorStyle_.RestoreStyle();
  palette_.Take(report);
  directColour_.Take(report);
  FollowColourPath();
  if (!cursorShapingDecided_ && cursorStyle_.DeviceAttributesAnswers() > 0) {
    // A terminal that does not report its cursor style keeps its own: CSI
    // 0 SP q, the only way back there is, gives most a blinking block,
    // whatever they showed (terminal_profile.h).
    cursorShapingDecided_ = true;
    if (cursorStyle_.Found()) {
      encoder_.SetShapesCursor(true);
      ForgetShownPicture();
    }
  }
}

void TerminalMachine::FollowColourPath() {
  // Decided once the start's answers are all in; the palette path may
  // still be left when a write is seen not to take.
  if (cursorStyle_.DeviceAttributesAnswers() == 0) return;
  const ColourMode mode = ChooseColourMode(options_.profile.colourMode, directColour_.Kept(),
                                           paletteQueried_ && palette_.Usable(), palette_.Check());
  if (mode == colourMode_) return;
  if (paletteInUse_) {
    // The palette ignored a write: put back what may have taken.
    device_->Queue(palette_.Restore());
    palette_.Forget();
    emergency_.paletteRestore = nullptr;
  }
  // The palette path: from now on the exact colours through the palette,
  // and the palette as found at every end, a signal's too.
  paletteInUse_ = mode == ColourMode::kPalette;
  if (paletteInUse_) emergency_.paletteRestore = palette_.Restore().c_str();
  colourMode_ = mode;
  encoder_.SetColourMode(mode);
  ForgetShownPicture();
}

void TerminalMachine::AwaitAnswers() {
  constexpr uint64_t kAnswerWaitMicroseconds = 300000;
  const uint64_t deadline = Now() + kAnswerWaitMicroseconds;
  while (cursorStyle_.DeviceAttributesAnswers() < deviceAttributesAsked_) {
    const uint64_t now = Now();
    if (now >= deadline) {
      // No answer in time (or a request discarded unsent): not waited for
      // again at a later end.
      deviceAttributesAsked_ = cursorStyle_.DeviceAttributesAnswers();
      decoder_.StopExpectingAnswers();
      break;
    }
    pollfd fd{device_->Descriptor(), POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>((deadline - now) / 1000 + 1)) <= 0) continue;
    if (fd.revents & (POLLHUP | POLLERR)) break;
    input_.clear();
    device_->ReadAvailable(input_);
    decoded_.clear();
    decoder_.Feed(input_, now, decoded_);
    for (const DecodedKey& key : decoded_) {
      if (key.report.kind == TerminalReport::Kind::kNone) continue;
      palette_.Take(key.report);
      directColour_.Take(key.report);
      cursorStyle_.Take(key.report);
    }
  }
  emergency_.cursorStyle = cursorStyle_.RestoreStyle();
}

void TerminalMachine::PollInput() {
  const uint64_t now = Now();
  lastInputPoll_ = now;
  pollfd input{device_->Descriptor(), POLLIN, 0};
  const int ready = PollWithSignals(&input, 1, now, now);
  if (ready > 0 && (input.revents & POLLIN)) {
    HandleInputBytes(now);
  } else if (decoder_.Deadline()) {
    decoded_.clear();
    decoder_.Expire(now, decoded_);
    for (const DecodedKey& key : decoded_) keyboard_.Type(key.key);
  }
}

void TerminalMachine::HandleSignal(int signal) {
  switch (signal) {
    case SIGINT:
    case SIGTERM:
    case SIGHUP:
    case SIGQUIT:
      keyboard_.RequestBreak();
      break;
    case SIGTSTP:
      Suspend();
      break;
    case SIGCONT:
      Resume();
      break;
    case SIGWINCH:
      Redraw();
      break;
    default:
      break;
  }
}

void TerminalMachine::Suspend() {
  device_->DiscardPendingOutput();
  AwaitAnswers();  // while raw: an answer must not be echoed to the shell
  std::string restore = "\x1b[0m";
  if (encoder_.ChangedCursorShape()) restore += cursorStyle_.Restore();
  restore += "\x1b[" + std::to_string(visible_.rows) + ";1H\r\n\x1b[?25h";
  restore += GiveWindowBack();
  if (paletteInUse_) {
    restore += palette_.Restore();
    palette_.Forget();  // set again on resuming
  }
  encoder_.ForgetCursor();  // shaped again on resuming
  device_->PutBack(restore, kFinalDrainMilliseconds);
  signals_->StopProcess();
  // Continued, or the stop was discarded (an orphaned process group): raw
  // mode and the picture again at once either way, never the form under a
  // terminal that echoes.
  Resume();
}

void TerminalMachine::Resume() {
  device_->EnterRawMode();
  Redraw();
}

void TerminalMachine::WaitOnce(std::optional<uint64_t> deadline) {
  // The program waits: a changed picture goes now, or the wait ends when
  // the spacing lets it go.
  const uint64_t before = Now();
  std::optional<uint64_t> until = deadline;
  Sooner(until, OfferFrame(before, FrameMoment::kProgramWaits, WaitLength(before, deadline)));
  Sooner(until, decoder_.Deadline());
  pollfd terminal{device_->Descriptor(), POLLIN, 0};
  if (device_->HasPendingOutput()) terminal.events |= POLLOUT;
  const int ready = PollWithSignals(&terminal, 1, Now(), until);
  const uint64_t after = Now();
  if (ready > 0 && (terminal.revents & (POLLIN | POLLHUP | POLLERR))) {
    HandleInputBytes(after);
    if (terminal.revents & (POLLHUP | POLLERR)) keyboard_.RequestBreak();  // the terminal is gone
  } else {
    decoded_.clear();
    decoder_.Expire(after, decoded_);
    for (const DecodedKey& key : decoded_) keyboard_.Type(key.key);
  }
  if (ready > 0 && (terminal.revents & POLLOUT)) device_->TryWrite();
  // Still in the program's wait: a picture held back (by the spacing or
  // the backlog) may go now.
  OfferFrame(after, FrameMoment::kProgramWaits, WaitLength(after, deadline));
  EndWait(after);
}

// The speaker.

void TerminalMachine::SpeakerChanged(bool sounding, uint16_t divisor) {
  audio_->SetTone(ProgramTime(), sounding ? SpeakerFrequency(divisor) : 0.0);
}

// The end.

void TerminalMachine::Finish() {
  if (finished_) return;
  finished_ = true;
  audio_->SetTone(ProgramTime(), 0.0);
  // The last picture, whole, however slow the terminal. One that has
  // stopped reading (a stalled connection) gets none of what it has not
  // read: the bytes that put it back are then the first it reads when it
  // comes back, and the program ends now instead of waiting for it.
  bool drained = device_->Drain(kFinalDrainMilliseconds);
  if (drained) {
    // The window's own size back first, and the last picture drawn in it:
    // emulators that shrink a window drop rows from the top (rxvt-unicode,
    // mlterm), which would take the outcome with them.
    if (const std::string back = GiveWindowBack(); !back.empty()) {
      device_->Queue(back);
      drained = device_->Drain(kFinalDrainMilliseconds);
      AwaitWindowSize(originalWindowSize_);
      Redraw();
    }
    ForgetShownPicture();
    ShowPicture();
    drained = device_->Drain(kFinalDrainMilliseconds);
  }
  if (!drained) device_->DiscardUnreadOutput();
  AwaitAnswers();  // while raw: an answer must not be echoed to the shell
  std::string end = "\x1b[0m";
  if (encoder_.ChangedCursorShape()) end += cursorStyle_.Restore();
  const bool hinted = ShowsView() && view_.hint;
  if (tooSmall_ || hinted) {
    // The end is never hidden: the last screen as plain text below the
    // notice or the view, in the terminal's own colours.
    if (hinted) end += "\x1b[" + std::to_string(visible_.rows) + ";1H";
    end += "\r\n" + PlainTextRows(CaptureFrame(*this, paletteInUse_), options_.glyphs);
  } else {
    // Attributes and cursor as found, the cursor at column 1 of the row
    // below the program's cursor (unless it is in column 1 already), or
    // below the window's last row when the cursor is out of sight.
    const CellPosition cursor = GetCursorPosition();
    const std::optional<unsigned> cursorRow = CursorWindowRow();
    const bool inSight = cursorRow.has_value();
    const unsigned row = inSight ? *cursorRow : visible_.rows - 1;
    const unsigned column = inSight && cursor.column < visible_.columns ? cursor.column : 0;
    end += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
    if (column != 0 || !inSight) end += "\r\n";
  }
  end += GiveWindowBack();
  if (paletteInUse_) end += palette_.Restore();
  end += "\x1b[?25h";
  device_->PutBack(end, kFinalDrainMilliseconds);
  files_.DiscardOpenFiles();
  soundLeftBehind_ = !audio_->Close();
  audio_.reset();
  audio_ = MakeSilentSink();
  signals_.reset();
}

void TerminalMachine::Terminate(uint8_t exitCode, const char* report) {
  HoldBreakSignals();  // the terminal is being put back
  Finish();
  if (report != nullptr) std::fprintf(stderr, "%s: %s\n", options_.programName.c_str(), report);
  // Once the terminal is put back: what was not saved, and why.
  for (const HostFiles::FailedSave& failed : files_.FailedSaves()) {
    std::fprintf(stderr, "%s: %s\n", options_.programName.c_str(), failed.Sentence(false).c_str());
  }
  std::fflush(stderr);
  // A sound library that never came back may hold locks that the exit
  // handlers (and the unloading of libraries) would wait for.
  if (soundLeftBehind_) {
    std::fflush(nullptr);
    _exit(exitCode);
  }
  std::exit(exitCode);
}

}  // namespace velko
