// Loaded into DOSBox with LD_PRELOAD: starts DOSBox's own wave capture by
// pressing F6 for it, which the harness's mapper file binds to "Rec Wave".
// DOSBox writes that capture from its mixer tick by tick in emulated time,
// so a busy host can neither squeeze nor stretch it, as it does to the sound
// an audio driver takes in real time.
//
// The press goes in through SDL_PollEvent, the only way events reach DOSBox
// without a window. Presses made before the mapper is set up are lost, so
// one is made each second until the capture file appears in
// VELKO_CAPTURE_DIR; once it is there, no more are made (another would end
// the capture). Emulated ticks run in the thread that polls, right after
// each poll, so the file exists within a tick of a press that was heard.
#include <dirent.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// SDL 1.2's keyboard event as its ABI lays it out: the event type, the
// device, the key's state, then the key (scan code, key symbol, modifiers,
// character); SDL_Event is a union at least this large.
struct KeySymbol {
  uint8_t scanCode;
  int symbol;
  int modifiers;
  uint16_t unicode;
};
struct KeyboardEvent {
  uint8_t type;
  uint8_t which;
  uint8_t state;
  KeySymbol key;
};
constexpr uint8_t kKeyDown = 2;
constexpr uint8_t kKeyUp = 3;
constexpr uint8_t kPressed = 1;
constexpr int kF6Symbol = 287;

bool HasCaptureFile(const char* directory) {
  DIR* listing = opendir(directory);
  if (listing == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] != '.') found = true;
  }
  closedir(listing);
  return found;
}

void MakeF6Event(void* event, uint8_t type) {
  KeyboardEvent key{};
  key.type = type;
  key.state = type == kKeyDown ? kPressed : 0;
  key.key.symbol = kF6Symbol;
  std::memcpy(event, &key, sizeof key);
}

struct PressState {
  bool capturing = false;
  bool releasePending = false;
  std::chrono::steady_clock::time_point nextPress{};
};

}  // namespace

extern "C" int SDL_PollEvent(void* event) {
  using PollFunction = int (*)(void*);
  static const auto real = reinterpret_cast<PollFunction>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
  static const char* const directory = std::getenv("VELKO_CAPTURE_DIR");
  static PressState state;
  if (event == nullptr || directory == nullptr || state.capturing) return real(event);
  if (state.releasePending) {
    state.releasePending = false;
    MakeF6Event(event, kKeyUp);
    return 1;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now < state.nextPress) return real(event);
  if (HasCaptureFile(directory)) {
    state.capturing = true;
    return real(event);
  }
  state.nextPress = now + std::chrono::seconds(1);
  state.releasePending = true;
  MakeF6Event(event, kKeyDown);
  return 1;
}
