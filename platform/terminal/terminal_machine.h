// The emulated PC behind a real terminal: its text screen is drawn on the
// terminal, the terminal's keys become the keyboard, CLOCK_MONOTONIC is the
// clock, the speaker plays on the sound device, and the program's end puts
// the terminal back as it was found.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/live_pc.h"
#include "platform/sound/audio_sink.h"
#include "platform/terminal/colour_path.h"
#include "platform/terminal/frame_capture.h"
#include "platform/terminal/frame_encoder.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_cursor_style.h"
#include "platform/terminal/terminal_device.h"
#include "platform/terminal/terminal_palette.h"
#include "platform/terminal/terminal_profile.h"
#include "platform/terminal/window_fit.h"
#include "platform/terminal/window_view.h"

namespace velko {

struct TerminalOptions {
  // What the terminal has, from terminfo (terminfo_profile.h); the start's
  // answers change its colour path and cursor shaping.
  TerminalProfile profile;
  GlyphTable glyphs = GlyphTable::Utf8();
  // How typed bytes from 0x80 up form characters; nothing: UTF-8.
  std::shared_ptr<InputCharacterSet> inputCharacters;
  // Put in front of the run-time error report on standard error.
  std::string programName = "velko";
  // Opens the sound device once the first frame is out, for a program whose
  // first tone must not wait for the opening.
  bool prepareSoundAfterFirstFrame = false;
};

class TerminalMachine : public LivePc {
 public:
  TerminalMachine(std::unique_ptr<TerminalDevice> device, std::unique_ptr<AudioSink> audio,
                  TerminalOptions options);
  ~TerminalMachine() override;

  // Raw mode, the first picture and the handlers.
  void Start();

  // Machine: the end.
  [[noreturn]] void Terminate(uint8_t exitCode, const char* report) override;

  // The end without the exit: final picture, terminal restored, sound off.
  void Finish();

 protected:
  void SpeakerChanged(bool sounding, uint16_t divisor) override;

 private:
  // Sends the picture (the terminal has taken the earlier ones).
  void Render() override;
  bool Backlogged(uint64_t) const override { return device_->HasPendingOutput(); }
  bool PushBacklog(uint64_t now) override;
  void PrepareSoundAfterFirstFrame();
  void PollInput() override;
  void WaitOnce(std::optional<uint64_t> deadline) override;
  void HandleInputBytes(uint64_t now);
  void HandleSignal(int signal) override;
  void Redraw();
  void Suspend();
  void Resume();
  void ShowTooSmallNotice();
  // A window of full width and 20 to 24 rows shows a view of the screen
  // that follows the cursor (window_view.h) instead of its top rows.
  bool ShowsView() const;
  // The window row the cursor is on, or nothing when it is out of sight.
  std::optional<unsigned> CursorWindowRow() const;
  // A report from the terminal (an answer to the palette or cursor-style
  // queries).
  void TakeReport(const TerminalReport& report);
  // The colour path the answers so far give (colour_path.h), taken.
  void FollowColourPath();
  // After the first palette write, one entry asked again to see it took.
  void AppendPaletteCheck();
  // At the end: the answers still on their way are read, so that none
  // reaches the shell as typed text (and the cursor style found is known).
  void AwaitAnswers();
  // Asks an emulator that allows it (XTWINOPS) for a window large enough for
  // the whole screen, once, when something would be out of sight.
  void RequestLargerWindow();
  // The window's own size back, if the request made it the size asked for.
  std::string GiveWindowBack();
  // Waits (briefly) until the emulator has given the window that size.
  void AwaitWindowSize(TerminalDevice::Size size);

  std::unique_ptr<TerminalDevice> device_;
  std::unique_ptr<AudioSink> audio_;
  TerminalOptions options_;
  FrameCapturer capturer_;
  FrameEncoder encoder_;
  ColourMode colourMode_;
  // The rows changed in pictures captured but not yet encoded (a picture
  // the window is too small for is held back).
  uint32_t unencodedRows_ = 0;
  KeyDecoder decoder_;
  std::vector<DecodedKey> decoded_;
  std::string input_;
  std::string frameBytes_;
  // The window's size (nothing where the terminal does not say) and the part
  // of the screen it shows.
  std::optional<TerminalDevice::Size> windowSize_;
  VisibleArea visible_;
  // Some cell with ink is out of sight: the window shows the notice.
  bool tooSmall_ = false;
  // Where the view is (ShowsView), and the picture it shows.
  ViewPlacement view_;
  Frame viewFrame_;
  // Whether the terminal keeps 24-bit colours it did not announce; else its
  // palette, where it reports it and takes writes: set to the DAC's colours
  // (paletteInUse_), put back at every end.
  DirectColourProbe directColour_;
  TerminalPalette palette_;
  bool paletteQueried_ = false;
  bool paletteInUse_ = false;
  // The cursor style as found, put back at every end where the programs
  // shaped the cursor; the device-attributes requests sent, whose answers
  // say that every answer before them has come.
  TerminalCursorStyle cursorStyle_;
  bool cursorProbeSent_ = false;
  bool cursorShapingDecided_ = false;
  unsigned deviceAttributesAsked_ = 0;
  bool windowSizeRequested_ = false;
  TerminalDevice::Size originalWindowSize_;
  TerminalDevice::Size requestedWindowSize_;
  bool finished_ = false;
  bool soundPrepared_ = false;
  // The sound's thread did not come back at the end (AudioSink::Close).
  bool soundLeftBehind_ = false;
};

}  // namespace velko
