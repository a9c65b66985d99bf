#include "platform/web/web_machine.h"

#include <emscripten.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include "platform/sound/square_wave.h"

namespace velko {
namespace {

// The page's side: page_bridge.js gives Module.velkoPage.

// Suspends the program (Asyncify) until the page wakes it: a key event or
// the time, at most milliseconds.
EM_JS(void, velko_page_wait, (double milliseconds),
      { Asyncify.handleSleep(function(wakeUp) { Module.velkoPage.wait(milliseconds, wakeUp); }); });

// The next queued key event: KeyboardEvent.key as UTF-8 into buffer, and
// the modifiers (1 Ctrl, 2 Alt, 4 Shift, 8 Meta) returned; -1 when none.
EM_JS(int, velko_page_next_key, (char* buffer, int size), {
  const event = Module.velkoPage.nextKey();
  if (!event) return -1;
  stringToUTF8(event.key, buffer, size);
  return event.modifiers;
});

EM_JS(void, velko_page_present, (const uint8_t* pixels, const uint8_t* text),
      { Module.velkoPage.present(HEAPU8, pixels, text); });

EM_JS(void, velko_page_read, (const char* json),
      { Module.velkoPage.read(JSON.parse(UTF8ToString(json))); });

EM_JS(void, velko_page_refused, (const char* character),
      { Module.velkoPage.refused(UTF8ToString(character)); });

EM_JS(void, velko_page_tone, (double atMilliseconds, double hertz),
      { Module.velkoPage.tone(atMilliseconds, hertz); });

EM_JS(void, velko_page_deliver, (const char* name, const uint8_t* bytes, int count),
      { Module.velkoPage.deliver(UTF8ToString(name), HEAPU8.slice(bytes, bytes + count)); });

EM_JS(void, velko_page_ended, (int exitCode, const char* report),
      { Module.velkoPage.programEnded(exitCode, report ? UTF8ToString(report) : ""); });

constexpr int kKeyBufferSize = 64;

namespace modifier {
constexpr int kCtrl = 1, kAlt = 2, kShift = 4, kMeta = 8;
}

}  // namespace

WebMachine::WebMachine(ScreenReading reading)
    : reading_(std::move(reading)),
      files_([](const std::string& name, const std::string& bytes) {
        velko_page_deliver(name.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()),
                           static_cast<int>(bytes.size()));
      }),
      raster_(kVgaGlyphs),
      pixels_(MakeScreenPixels()) {
  // The PC's BIOS counts timer ticks from midnight: programs seed their
  // random numbers from it.
  const time_t now = time(nullptr);
  tm local{};
  if (localtime_r(&now, &local) != nullptr) {
    SetTimeOfDay(static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec));
  }
}

uint64_t WebMachine::Now() { return static_cast<uint64_t>(emscripten_get_now() * 1000.0); }

void WebMachine::Start() {
  const uint64_t now = Now();
  ServiceTimer(now);
  lastYield_ = now;
  Present();
}

// The picture.

void WebMachine::Present() {
  const BlinkPhase phase = BlinkPhaseAt(Now());
  if (presented_ && presentedGeneration_ == VideoGeneration() &&
      (!hasBlinking_ || presentedPhase_ == phase)) {
    return;
  }
  capturer_.Capture(*this);
  const Frame& frame = capturer_.Picture();
  hasBlinking_ = CursorLinesFor(frame.cursorShape).has_value();
  for (const CellLook& look : frame.cells) hasBlinking_ = hasBlinking_ || look.blink;
  raster_.Draw(frame, LineGraphics(), phase, pixels_.data());
  velko_page_present(pixels_.data(), DisplayedText());
  if (!presented_ || presentedGeneration_ != VideoGeneration()) UpdateReading();
  presented_ = true;
  presentedGeneration_ = VideoGeneration();
  presentedPhase_ = phase;
}

void WebMachine::UpdateReading() {
  TextScreenView screen;
  screen.cells = DisplayedText();
  screen.cursor = GetCursorPosition();
  std::string reading = reading_ ? reading_(screen) : std::string();
  if (reading.empty()) reading = ReadScreenLines(screen);
  if (reading == lastReading_) return;
  lastReading_ = std::move(reading);
  velko_page_read(lastReading_.c_str());
}

// Waiting.

void WebMachine::WaitOnce(std::optional<uint64_t> deadline) {
  Present();
  const uint64_t now = Now();
  std::optional<uint64_t> until = deadline;
  if (hasBlinking_) {
    const uint64_t blink = NextBlinkChange(now);
    if (!until || blink < *until) until = blink;
  }
  // No deadline: the page wakes the program with the next key.
  const double milliseconds = until ? (*until > now ? *until - now : 0) / 1000.0 : -1.0;
  velko_page_wait(milliseconds);
  const uint64_t after = Now();
  lastYield_ = after;
  PollInput();
  ServiceTimer(after);
}

void WebMachine::MaybeYield() {
  // Reading the clock on every store would cost more than the stores.
  if (++workCounter_ < 64) return;
  workCounter_ = 0;
  if (Now() - lastYield_ >= kYieldIntervalMicroseconds) WaitOnce(Now());
}

// Machine: keys.

void WebMachine::PollInput() {
  char key[kKeyBufferSize];
  for (int modifiers; (modifiers = velko_page_next_key(key, sizeof key)) >= 0;) {
    BrowserKey event;
    event.key = key;
    event.ctrl = (modifiers & modifier::kCtrl) != 0;
    event.alt = (modifiers & modifier::kAlt) != 0;
    event.shift = (modifiers & modifier::kShift) != 0;
    event.meta = (modifiers & modifier::kMeta) != 0;
    decoded_.clear();
    PressBrowserKey(event, decoded_);
    if (decoded_.empty() && TypesACharacterThePcLacks(event)) velko_page_refused(key);
    for (const DecodedKey& decoded : decoded_) {
      if (decoded.isBreak) {
        keyboard_.RequestBreak();
      } else {
        keyboard_.Type(decoded.key);
      }
    }
  }
}

bool WebMachine::BreakRequested() {
  PollInput();
  return keyboard_.BreakRequested();
}

// Machine: time.

void WebMachine::Delay(uint32_t microseconds) {
  // Delays add up on the program's clock, so that waking late from one
  // shortens the next and the whole stays true to the sum.
  ProgramTime();
  clock_.Add(microseconds);
  uint64_t now = Now();
  if (!clock_.WorthASleep(now)) {
    PollInput();  // looks at the keyboard now and then, for Ctrl-C
    MaybeYield();
    ServiceTimer(now);
    return;
  }
  SleepUntilProgramTime(now);
}

// The speaker.

void WebMachine::SpeakerChanged(bool sounding, uint16_t divisor) {
  velko_page_tone(static_cast<double>(ProgramTime()) / 1000.0,
                  sounding ? SpeakerFrequency(divisor) : 0.0);
}

// The end.

void WebMachine::Terminate(uint8_t exitCode, const char* report) {
  velko_page_tone(static_cast<double>(ProgramTime()) / 1000.0, 0.0);
  files_.DiscardOpenFiles();
  presented_ = false;
  Present();
  velko_page_ended(exitCode, report);
  std::exit(exitCode);
}

}  // namespace velko
