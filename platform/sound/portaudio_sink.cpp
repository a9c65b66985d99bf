// The default output device through PortAudio, playing the speaker's square
// wave from a TonePlayer.
//
// Nothing of it runs while the speaker is silent. The library is loaded and
// the device opened only when the first tone comes (a run that never sounds
// never pays for them: loaded, PortAudio and the libraries under it cost a
// few milliseconds of start-up and about 3 MB of memory), and the stream
// runs only while the speaker sounds and a short tail after, so that a
// silent program keeps neither a core nor the sound device awake. All of it
// happens on a thread of the sink's own; the program's thread only hands
// over time-stamped changes, which the wave plays a fixed latency later.
#include <dlfcn.h>
#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/sound/audio_sink.h"
#include "platform/sound/tone_player.h"

namespace velko {
namespace {

constexpr uint32_t kSampleRate = 48000;
// How far the wave runs behind the program: long enough for a callback
// period, the device's own buffering and for opening the device at the first
// tone, short enough not to be noticed.
constexpr uint64_t kLatencyMicroseconds = 60000;
// How long the stream goes on playing silence after the last tone, so that
// tones a little apart do not stop and start the device each time.
constexpr uint64_t kTailMicroseconds = 300000;
// A device that asks for samples faster than they play (one without a clock,
// such as ALSA's null device) would have the callback spin; the callback
// waits instead once the wave runs this far ahead of the clock.
constexpr uint64_t kMostAheadMicroseconds = 2 * kLatencyMicroseconds;
// How often a running stream looks whether its tail is over.
constexpr auto kTailCheck = std::chrono::milliseconds(50);

uint64_t MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

// Sound libraries (and the ALSA and JACK layers under PortAudio) print
// diagnostics on the standard streams while they start and stop; this keeps
// them off the terminal for as long as it lives.
class QuietStandardStreams {
 public:
  QuietStandardStreams() {
    std::fflush(stdout);
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    savedOut_ = dup(1);
    savedErr_ = dup(2);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
  }
  ~QuietStandardStreams() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (savedOut_ >= 0) dup2(savedOut_, 1), close(savedOut_);
    if (savedErr_ >= 0) dup2(savedErr_, 2), close(savedErr_);
  }
  QuietStandardStreams(const QuietStandardStreams&) = delete;
  QuietStandardStreams& operator=(const QuietStandardStreams&) = delete;

 private:
  int savedOut_ = -1;
  int savedErr_ = -1;
};

// The part of PortAudio the sink uses, from the shared library loaded by its
// name through the system's own library search.
class PortAudioLibrary {
 public:
  PortAudioLibrary() = default;
  ~PortAudioLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  PortAudioLibrary(const PortAudioLibrary&) = delete;
  PortAudioLibrary& operator=(const PortAudioLibrary&) = delete;

  bool Load() {
    // Never unmapped: ALSA's plugins (PulseAudio's among them) keep state and
    // exit handlers of their own that outlive Pa_Terminate, and a leak
    // checker can only name the library of an allocation while it is mapped.
    handle_ = dlopen("libportaudio.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle_ == nullptr) return false;
    return Find(initialize, "Pa_Initialize") && Find(terminate, "Pa_Terminate") &&
           Find(defaultOutputDevice, "Pa_GetDefaultOutputDevice") &&
           Find(openDefaultStream, "Pa_OpenDefaultStream") && Find(startStream, "Pa_StartStream") &&
           Find(stopStream, "Pa_StopStream") && Find(abortStream, "Pa_AbortStream") &&
           Find(closeStream, "Pa_CloseStream");
  }

  decltype(&Pa_Initialize) initialize = nullptr;
  decltype(&Pa_Terminate) terminate = nullptr;
  decltype(&Pa_GetDefaultOutputDevice) defaultOutputDevice = nullptr;
  decltype(&Pa_OpenDefaultStream) openDefaultStream = nullptr;
  decltype(&Pa_StartStream) startStream = nullptr;
  decltype(&Pa_StopStream) stopStream = nullptr;
  decltype(&Pa_AbortStream) abortStream = nullptr;
  decltype(&Pa_CloseStream) closeStream = nullptr;

 private:
  template <typename Function>
  bool Find(Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(handle_, name));
    return function != nullptr;
  }

  void* handle_ = nullptr;
};

class SilentSink : public AudioSink {
 public:
  void SetTone(uint64_t, double) override {}
  bool HasDevice() const override { return false; }
};

class PortAudioSink : public AudioSink {
 public:
  PortAudioSink() : player_(kSampleRate, kLatencyMicroseconds) {}
  ~PortAudioSink() override {
    if (!worker_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_one();
    worker_.join();
  }
  PortAudioSink(const PortAudioSink&) = delete;
  PortAudioSink& operator=(const PortAudioSink&) = delete;

  void SetTone(uint64_t atMicroseconds, double hertz) override {
    // Repeated silence changes nothing; left out, it cannot fill the
    // hand-over while the stream is stopped and nothing empties it.
    if (hertz == lastHertz_) return;
    lastHertz_ = hertz;
    player_.Push(TonePlayer::Change{atMicroseconds, hertz});
    if (hertz <= 0) return;
    Prepare();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      toneWaiting_ = true;
    }
    wake_.notify_one();
  }

  bool HasDevice() const override { return opened_.load(std::memory_order_acquire); }

  void Prepare() override {
    if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
  }

 private:
  // The sink's own thread: opens the device at once, starts the
  // stream for every tone that finds it stopped, and stops it once its tail
  // of silence is over.
  void Work() {
    if (!Open()) {
      Close();
      return;  // no device: the tones go nowhere, as with the silent sink
    }
    std::unique_lock<std::mutex> lock(mutex_);
    bool running = false;
    while (!quit_) {
      if (toneWaiting_) {
        toneWaiting_ = false;
        if (running) {
          // The callback may have seen the silence just before the tone.
          tailOver_.store(false, std::memory_order_relaxed);
        } else {
          // Never under the lock: the program's thread must not wait for the
          // device.
          lock.unlock();
          player_.Restart();
          running = library_.startStream(stream_) == paNoError;
          lock.lock();
        }
      } else if (running && tailOver_.load(std::memory_order_acquire)) {
        lock.unlock();
        library_.stopStream(stream_);
        lock.lock();
        running = false;
        tailOver_.store(false, std::memory_order_relaxed);
        continue;  // a tone that came meanwhile starts it again
      }
      if (running) {
        wake_.wait_for(lock, kTailCheck);
      } else {
        wake_.wait(lock, [this] { return quit_ || toneWaiting_; });
      }
    }
    lock.unlock();
    if (running) library_.stopStream(stream_);
    Close();
  }

  bool Open() {
    QuietStandardStreams quiet;
    if (!library_.Load()) return false;
    if (library_.initialize() != paNoError) return false;
    initialised_ = true;
    if (library_.defaultOutputDevice() == paNoDevice) return false;
    if (library_.openDefaultStream(&stream_, 0, 1, paFloat32, kSampleRate,
                                   paFramesPerBufferUnspecified, &PortAudioSink::Callback,
                                   this) != paNoError) {
      stream_ = nullptr;
      return false;
    }
    // ALSA's PulseAudio plugin leaves a freshly opened stream playing in the
    // server (uncorked) until it is first stopped: a start and an abort at
    // once leave it open but idle, so that nothing plays before the first
    // tone.
    if (library_.startStream(stream_) == paNoError) library_.abortStream(stream_);
    opened_.store(true, std::memory_order_release);
    return true;
  }

  void Close() {
    QuietStandardStreams quiet;
    if (stream_ != nullptr) library_.closeStream(stream_);
    stream_ = nullptr;
    if (initialised_) library_.terminate();
    initialised_ = false;
  }

  static int Callback(const void*, void* output, unsigned long frames,
                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self) {
    auto* sink = static_cast<PortAudioSink*>(self);
    TonePlayer& player = sink->player_;
    player.Render(static_cast<float*>(output), frames, MonotonicMicroseconds());
    sink->tailOver_.store(player.SilentSamples() >= kTailMicroseconds * kSampleRate / 1000000u,
                          std::memory_order_release);
    const uint64_t now = MonotonicMicroseconds();
    const uint64_t until = player.RenderedUntilMicroseconds();
    if (until > now + kMostAheadMicroseconds) {
      const uint64_t wait = until - now - kLatencyMicroseconds;
      timespec pause{static_cast<time_t>(wait / 1000000u),
                     static_cast<long>((wait % 1000000u) * 1000u)};
      nanosleep(&pause, nullptr);
    }
    return paContinue;
  }

  TonePlayer player_;
  double lastHertz_ = 0;  // program thread
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;         // under mutex_
  bool toneWaiting_ = false;  // under mutex_: a tone came since the stream last started
  std::atomic<bool> tailOver_{false};
  std::atomic<bool> opened_{false};
  // The sink's thread only.
  PortAudioLibrary library_;
  bool initialised_ = false;
  PaStream* stream_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioSink> MakeSilentSink() { return std::make_unique<SilentSink>(); }

std::unique_ptr<AudioSink> OpenDefaultAudioSink() { return std::make_unique<PortAudioSink>(); }

}  // namespace velko
