// The emulated PC on a web page: its text screen is drawn on the page's
// canvas, the page's key events become the keyboard, the page's clock is
// the timer, the speaker plays through Web Audio, and the application file
// becomes a download.
//
// The programs block (a key wait, a delay) as on a PC; the page must not.
// Every wait here suspends the program with Asyncify and hands the browser
// back its event loop until a key, the deadline or the next blink change,
// and continuous work yields at least every kYieldIntervalMicroseconds, so
// the page keeps painting and taking keys. The page side of each call is in
// page_bridge.js.
#pragma once

#include <cstdint>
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

 protected:
  void SpeakerChanged(bool sounding, uint16_t divisor) override;
  // Stores, block moves, port writes and cursor changes may change the
  // picture; they also count as the continuous work that must yield now and
  // then.
  void DisplayMayHaveChanged() override { MaybeYield(); }

 private:
  static uint64_t Now();
  // The program's clock (see ProgramClock).
  uint64_t ProgramTime() { return clock_.At(Now()); }
  // Takes the key events the page has queued.
  void PollInput() override;
  // Draws the screen on the page if it may look different.
  void Present();
  // Tells the page's text for screen readers what the screen now shows, if
  // that changed.
  void UpdateReading();
  // Suspends the program until a key event, the deadline (none: no limit)
  // or the next blink change, whichever is first.
  void WaitOnce(std::optional<uint64_t> deadline) override;
  void BetweenKeyPolls() override { MaybeYield(); }
  uint64_t HostTime() const override { return Now(); }
  void MaybeYield();

  ScreenReading reading_;
  std::string lastReading_;
  DownloadFiles files_;
  FrameCapturer capturer_;
  TextScreenRaster raster_;
  RgbaPixels pixels_;
  std::vector<DecodedKey> decoded_;
  bool presented_ = false;
  uint64_t presentedGeneration_ = 0;
  BlinkPhase presentedPhase_{};
  bool hasBlinking_ = false;  // the last picture has a cursor or blinking characters
  uint64_t lastYield_ = 0;
  unsigned workCounter_ = 0;
};

}  // namespace velko
