#include "platform/web/web_machine.h"

#include <emscripten.h>

#include <algorithm>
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

// Hands the page the machine's frame drawing (velko_web_draw_frame).
EM_JS(void, velko_page_attach, (void* machine), {
  Module.velkoPage.attach(
      function(frame, interval) { return _velko_web_draw_frame(machine, frame, interval); });
});

// A screen was kept while none was waiting: the page should draw frames.
EM_JS(void, velko_page_picture_kept, (), { Module.velkoPage.pictureKept(); });

// How far ahead of the page's clock the program should run (ms).
EM_JS(double, velko_page_run_ahead, (), { return Module.velkoPage.runAheadMilliseconds(); });

// The program's clock started (again) at this moment of the page's clock.
EM_JS(void, velko_page_clock_started, (double atMilliseconds),
      { Module.velkoPage.clockStarted(atMilliseconds); });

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

// The page's frames reach the machine here (see velko_page_attach).
extern "C" EMSCRIPTEN_KEEPALIVE double velko_web_draw_frame(WebMachine* machine, double frame,
                                                            double interval) {
  return machine->DrawFrame(frame, interval);
}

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
  velko_page_attach(this);
  Keep(now);
}

uint64_t WebMachine::ProgramTime() {
  const uint64_t before = clock_.Time();
  const uint64_t now = Now();
  const uint64_t time = clock_.At(now);
  if (!clockStarted_ || time != before) velko_page_clock_started(static_cast<double>(now) / 1000.0);
  clockStarted_ = true;
  return time;
}

// The picture.

void WebMachine::Keep(uint64_t due) {
  if (kept_ && keptGeneration_ == VideoGeneration()) return;
  kept_ = true;
  keptGeneration_ = VideoGeneration();
  capturer_.Capture(*this);
  if (pictures_.size() >= kMaxPictures) pictures_.pop_front();
  Picture& picture = pictures_.emplace_back();
  picture.due = due;
  picture.frame = capturer_.Picture();
  picture.lineGraphics = LineGraphics();
  const uint8_t* text = DisplayedText();
  std::copy(text, text + picture.text.size(), picture.text.begin());
  UpdateReading();
  if (pictures_.size() == 1) velko_page_picture_kept();
}

uint64_t WebMachine::FrameMomentFrom(uint64_t moment, uint64_t earliest) const {
  if (moment >= earliest) return moment;
  return moment + (earliest - moment + frameInterval_ - 1) / frameInterval_ * frameInterval_;
}

void WebMachine::KeepAtFrameMoments(uint64_t from, uint64_t to) {
  if (frameInterval_ == 0 || to <= nextFrameMoment_) return;
  nextFrameMoment_ = FrameMomentFrom(nextFrameMoment_, from);
  if (nextFrameMoment_ >= to) return;
  Keep(nextFrameMoment_);
  // Later moments within the delay would keep the same screen.
  nextFrameMoment_ = FrameMomentFrom(nextFrameMoment_, to);
}

double WebMachine::DrawFrame(double frameMilliseconds, double intervalMilliseconds) {
  const auto frame = static_cast<uint64_t>(frameMilliseconds * 1000.0);
  frameInterval_ = std::max<uint64_t>(static_cast<uint64_t>(intervalMilliseconds * 1000.0), 1000);
  // This frame shows the moment half a frame on: the frames to come show
  // theirs a whole interval apart, the first not before the program's time
  // (earlier ones have passed).
  const uint64_t moment = frame + frameInterval_ / 2;
  nextFrameMoment_ = FrameMomentFrom(moment, clock_.Time());
  // A frame's moment may come a little before the one its screen was kept
  // for (frames jitter by a fraction of a millisecond): it still draws it.
  const uint64_t drawnUpTo = moment + frameInterval_ / kFrameJitterFraction;
  bool due = false;
  while (!pictures_.empty() && pictures_.front().due <= drawnUpTo) {
    std::swap(drawn_, pictures_.front());
    pictures_.pop_front();
    due = true;
  }
  if (due || (drawnBlinks_ && BlinkPhaseAt(frame) != drawnPhase_)) Draw(drawn_, frame);
  if (!pictures_.empty()) return static_cast<double>(pictures_.front().due) / 1000.0;
  if (drawnBlinks_) return static_cast<double>(NextBlinkChange(frame)) / 1000.0;
  return -1;
}

void WebMachine::Draw(const Picture& picture, uint64_t moment) {
  const BlinkPhase phase = BlinkPhaseAt(moment);
  drawnBlinks_ = CursorLinesFor(picture.frame.cursorShape).has_value();
  for (const CellLook& look : picture.frame.cells) drawnBlinks_ = drawnBlinks_ || look.blink;
  raster_.Draw(picture.frame, picture.lineGraphics, phase, pixels_.data());
  velko_page_present(pixels_.data(), picture.text.data());
  drawnPhase_ = phase;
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
  const uint64_t now = Now();
  // The screen stands for the program's time, which may be ahead.
  Keep(std::max(now, clock_.Time()));
  // No deadline: the page wakes the program with the next key.
  const double milliseconds =
      deadline ? static_cast<double>(*deadline > now ? *deadline - now : 0) / 1000.0 : -1.0;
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
  const uint64_t from = ProgramTime();
  KeepAtFrameMoments(from, from + microseconds);
  clock_.Add(microseconds);
  uint64_t now = Now();
  if (!clock_.WorthASleep(now + runAhead_)) {
    PollInput();  // looks at the keyboard now and then, for Ctrl-C
    MaybeYield();
    ServiceTimer(now);
    return;
  }
  // Sleeps until the program is only as far ahead as the page asks.
  runAhead_ = static_cast<uint64_t>(velko_page_run_ahead() * 1000.0);
  while (now + runAhead_ < clock_.Time()) {
    if (keyboard_.BreakPending()) {
      clock_.CutShort(now);  // the request ends the wait; the program acts on it
      break;
    }
    WaitOnce(clock_.Time() - runAhead_);
    now = Now();
  }
}

// The speaker.

void WebMachine::SpeakerChanged(bool sounding, uint16_t divisor) {
  velko_page_tone(static_cast<double>(ProgramTime()) / 1000.0,
                  sounding ? SpeakerFrequency(divisor) : 0.0);
}

// The end.

void WebMachine::Terminate(uint8_t exitCode, const char* report) {
  // The screens kept ahead are drawn by the page's frames at their moments
  // (a page that draws none, hidden, is not waited for long); then the
  // last one, if another, at once: the page keeps it.
  runAhead_ = 0;
  Keep(std::max(Now(), clock_.Time()));
  const uint64_t interval = frameInterval_ != 0 ? frameInterval_ : kAssumedFrameInterval;
  const uint64_t latest = std::max(Now(), clock_.Time()) + 2 * interval;
  for (uint64_t now = Now(); !pictures_.empty() && now < latest && !keyboard_.BreakPending();
       now = Now()) {
    WaitOnce(now + interval / 2);
  }
  velko_page_tone(static_cast<double>(ProgramTime()) / 1000.0, 0.0);
  files_.DiscardOpenFiles();
  Keep(Now());
  if (!pictures_.empty()) {
    std::swap(drawn_, pictures_.back());
    pictures_.clear();
    Draw(drawn_, Now());
  }
  velko_page_ended(exitCode, report);
  std::exit(exitCode);
}

}  // namespace velko
