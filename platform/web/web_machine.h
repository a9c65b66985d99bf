// The emulated PC on a web page: its text screen is drawn on the page's
// canvas, the page's key events become the keyboard, the page's clock is
// the timer, the speaker plays through Web Audio, and the application file
// becomes a download.
//
// The programs block (a key wait, a delay) as on a PC; the page must not.
// Every wait here suspends the program with Asyncify and hands the browser
// back its event loop until a key or the deadline, and continuous work
// yields at least every kYieldIntervalMicroseconds, so the page keeps
// painting and taking keys. The page side of each call is in page_bridge.js.
//
// Picture and sound on time: the browser shows a picture only at its next
// frame and a sound only after its output's latency (tens of milliseconds),
// so the program runs a little ahead of the page's clock (as far as the
// page asks: its sound's latency, at least a frame and a half). Its tones
// are scheduled at their moments on the program's clock; its screens are
// kept, each with the moment it stands for, and the page's frame at time T
// draws the screen of the moment T + half a frame: a moment between two
// frames shows in the nearer one, never more than half a frame off.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/interactive_pc.h"
#include "platform/terminal/frame_capture.h"
#include "platform/web/browser_keyboard.h"
#include "platform/web/download_files.h"
#include "platform/web/screen_reading.h"
#include "platform/web/text_screen_raster.h"

namespace velko {

class WebMachine : public InteractivePc {
 public:
  // Continuous work hands the page its event loop at least this often.
  static constexpr uint64_t kYieldIntervalMicroseconds = 16000;

  // reading: what screen readers are told of the program's screens (none:
  // the screen's readable lines).
  explicit WebMachine(ScreenReading reading);

  // The first picture.
  void Start();

  // Machine: keys, time, files and the end.
  bool BreakRequested() override;
  uint32_t Microseconds() override { return static_cast<uint32_t>(Now()); }
  void Delay(uint32_t microseconds) override;
  FileCreation CreateFile(const PascalString& name) override { return files_.Create(name); }
  uint16_t WriteFile(uint16_t handle, const uint8_t* data, uint16_t count) override {
    return files_.Write(handle, data, count);
  }
  uint16_t CloseFile(uint16_t handle) override { return files_.Close(handle); }
  [[noreturn]] void Terminate(uint8_t exitCode, const char* report) override;

  // The page's frame at frameMilliseconds (its clock), frames coming every
  // intervalMilliseconds: draws the screen due, if another. Returns when the
  // page should draw again (its clock, ms): the next screen kept, the next
  // blink change, or -1 for nothing to draw until a screen is kept.
  double DrawFrame(double frameMilliseconds, double intervalMilliseconds);

 protected:
  void SpeakerChanged(bool sounding, uint16_t divisor) override;
  // Stores, block moves, port writes and cursor changes may change the
  // picture; they also count as the continuous work that must yield now and
  // then.
  void DisplayMayHaveChanged() override { MaybeYield(); }

 private:
  // A screen kept for the frame that shows its moment.
  struct Picture {
    uint64_t due;  // the moment it shows, on the page's clock
    Frame frame;
    bool lineGraphics;
    std::array<uint8_t, kScreenColumns * kScreenRows * 2> text;  // characters, attributes
  };
  // Screens kept at most: a second of frames at 240 Hz (a hidden page
  // draws none; the oldest go first).
  static constexpr size_t kMaxPictures = 240;
  // A frame draws the screens kept up to this fraction of an interval past
  // its moment (frames come a fraction of a millisecond early or late).
  static constexpr uint64_t kFrameJitterFraction = 8;
  // The end waits for the last frames at least this long apart (60 Hz).
  static constexpr uint64_t kAssumedFrameInterval = 16667;
  // Until the page's first frame tells its frames' moments, the screen is
  // kept this often: the first frame may come late (the page is busy
  // starting the program) and shows the moment nearest to it.
  static constexpr uint64_t kKeepIntervalBeforeFrames = 4000;

  static uint64_t Now();
  // The program's clock (see ProgramClock); the page learns of each start.
  uint64_t ProgramTime();
  // Takes the key events the page has queued.
  void PollInput() override;
  // Keeps the screen for the moment due, if it changed since the last kept.
  void Keep(uint64_t due);
  // A delay from program time from to to: keeps the screen for each frame's
  // moment (see DrawFrame) in between, as it stands through the delay.
  void KeepAtFrameMoments(uint64_t from, uint64_t to);
  // The first of the frames' moments (moment and those whole intervals
  // after it) at or after earliest.
  uint64_t FrameMomentFrom(uint64_t moment, uint64_t earliest) const;
  // Draws picture on the page's canvas at the blink phase of moment.
  void Draw(const Picture& picture, uint64_t moment);
  // Tells the page's text for screen readers what the screen now shows, if
  // that changed.
  void UpdateReading();
  // Keeps the screen, then suspends the program until a key event or the
  // deadline (none: no limit), whichever is first. The page's frames draw
  // the blinking on their own.
  void WaitOnce(std::optional<uint64_t> deadline) override;
  void BetweenKeyPolls() override;
  // The program answers input now: a program running ahead of the page's
  // clock comes back to it, and the screens it kept ahead are due at once.
  void AnswerNow();
  uint64_t HostTime() const override { return Now(); }
  void MaybeYield();

  ScreenReading reading_;
  std::string lastReading_;
  DownloadFiles files_;
  FrameCapturer capturer_;
  TextScreenRaster raster_;
  RgbaPixels pixels_;
  std::vector<DecodedKey> decoded_;
  bool clockStarted_ = false;
  // Kept screens in the order kept; the one drawn last.
  std::deque<Picture> pictures_;
  bool kept_ = false;
  uint64_t keptGeneration_ = 0;
  Picture drawn_{};
  BlinkPhase drawnPhase_{};
  bool drawnBlinks_ = false;  // the drawn picture has a cursor or blinking characters
  // The page's frames: their interval and the next frame's moment at or
  // after the program's time (see DrawFrame).
  uint64_t frameInterval_ = kKeepIntervalBeforeFrames;
  uint64_t nextFrameMoment_ = 0;
  // How far the program's clock may run ahead of the page's (microseconds).
  uint64_t runAhead_ = 0;
  uint64_t lastYield_ = 0;
  unsigned workCounter_ = 0;
};

}  // namespace velko
