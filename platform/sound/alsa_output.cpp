// ALSA's default device through libasound, for a machine without a sound
// server.
#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <cerrno>

#include "platform/sound/pcm_output.h"

namespace velko {
namespace {

// ALSA reports its errors through this handler; the default one prints them
// on standard error, over the picture.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Entry points looked up at run time; decltype takes only their types from the header, so nothing
// links against the library. They may be called only after Load has returned true.
struct AlsaLibrary {
  decltype(&snd_lib_error_set_handler) setErrorHandler = nullptr;
  decltype(&snd_pcm_open) open = nullptr;
  decltype(&snd_pcm_set_params) setParams = nullptr;
  decltype(&snd_pcm_writei) write = nullptr;
  decltype(&snd_pcm_recover) recover = nullptr;
  decltype(&snd_pcm_close) close = nullptr;
  decltype(&snd_pcm_delay) delay = nullptr;

  // Stops at the first missing name, leaving the later pointers null. The handle need not be kept,
  // as the library stays mapped.
  bool Load() {
    void* handle = LoadSoundLibrary(kAlsaLibrary);
    if (handle == nullptr) return false;
    return Find(handle, setErrorHandler, "snd_lib_error_set_handler") &&
           Find(handle, open, "snd_pcm_open") && Find(handle, setParams, "snd_pcm_set_params") &&
           Find(handle, write, "snd_pcm_writei") && Find(handle, recover, "snd_pcm_recover") &&
           Find(handle, close, "snd_pcm_close") && Find(handle, delay, "snd_pcm_delay");
  }

 private:
  template <typename Function>
  static bool Find(void* handle, Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
  }
};

class AlsaOutput : public PcmOutput {
 public:
  // Takes over pcm, already configured, and closes it at the end. The rate must not be zero, since
  // delays are divided by it.
  AlsaOutput(const AlsaLibrary& library, snd_pcm_t* pcm, uint32_t rate)
      : library_(library), pcm_(pcm), rate_(rate) {}
  ~AlsaOutput() override { library_.close(pcm_); }
  AlsaOutput(const AlsaOutput&) = delete;
  AlsaOutput& operator=(const AlsaOutput&) = delete;

  // A write may take only part: if 40 of 48 samples go, the loop offers the last 8. With one
  // channel, a frame is one sample.
  bool Write(const float* samples, size_t count) override {
    while (count > 0) {
      snd_pcm_sframes_t written = library_.write(pcm_, samples, count);
      if (written < 0) {
        // An underrun (the device ran dry) is recovered from; the rest ends
        // the sound.
        if (library_.recover(pcm_, static_cast<int>(written), 1) < 0) return false;
        // The failed write took nothing, so the same samples are offered again.
        continue;
      }
      samples += written;
      count -= static_cast<size_t>(written);
    }
    return true;
  }

  std::optional<uint64_t> DelayMicroseconds() override {
    snd_pcm_sframes_t frames = 0;
    // A negative delay would become a huge number in the unsigned cast below.
    if (library_.delay(pcm_, &frames) < 0 || frames < 0) return std::nullopt;
    // Multiplying first keeps the precision: 384 frames at 48000 give 8000 microseconds.
    return static_cast<uint64_t>(frames) * 1000000u / rate_;
  }

 private:
  AlsaLibrary library_;
  snd_pcm_t* pcm_;
  uint32_t rate_;
};

}  // namespace

std::unique_ptr<PcmOutput> OpenAlsaOutput(const PcmFormat& format) {
  AlsaLibrary library;
  if (!library.Load()) return nullptr;
  // Set before the open, whose own errors would otherwise be printed.
  library.setErrorHandler(&IgnoreAlsaError);
  snd_pcm_t* pcm = nullptr;
  if (library.open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return nullptr;
  if (library.setParams(pcm, SND_PCM_FORMAT_FLOAT, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                        format.sampleRate, 1, format.bufferMicroseconds) < 0) {
    // No AlsaOutput owns the device yet, so it is closed here.
    library.close(pcm);
    return nullptr;
  }
  return std::make_unique<AlsaOutput>(library, pcm, format.sampleRate);
}

}  // namespace velko
