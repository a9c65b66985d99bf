// The default sound device, playing the speaker's square wave from a
// TonePlayer.
//
// Nothing of it runs while the speaker is silent. The device is opened when
// a tone comes and closed again after a short tail of silence, so that a
// silent program keeps neither a core nor the sound device awake (Prepare
// only loads the library ahead). All of it happens on a thread of the
// sink's own, which keeps the device's small buffer fed with blocking
// writes; the program's thread only hands over time-stamped changes, which
// the wave plays a fixed latency later.
//
// A sound library can hang (a server that never answers, a lock left held
// by a killed process): nothing the program does waits on that thread for
// more than a bounded time. It takes no signals, so that they reach the
// program's thread, and at the end a thread that has not come back is left
// behind.
#include <signal.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/sound/audio_sink.h"
#include "platform/sound/pcm_output.h"
#include "platform/sound/quiet_streams.h"
#include "platform/sound/tone_player.h"

namespace velko {
namespace {

constexpr uint32_t kSampleRate = 48000;
// The device's buffer: what is written now is heard this much later. Short,
// for the sound to follow the picture closely; long enough that the thread
// keeps it fed on a busy machine (4 and 6 ms ran dry there).
constexpr uint32_t kBufferMicroseconds = 8000;
// Samples a write hands over: 1 ms.
constexpr uint64_t kBlockMicroseconds = 1000;
constexpr size_t kBlockSamples = kSampleRate * kBlockMicroseconds / 1000000;
// How far the wave runs behind the program's clock: the device's buffer and
// two blocks, so that a change stamped now is rendered before its place is
// written. What is heard follows the picture by that much.
constexpr uint64_t kLatencyMicroseconds = kBufferMicroseconds + 2 * kBlockMicroseconds;
// How far the device's own account of when the next sample is heard may
// part from the time line before the time line follows it.
constexpr uint64_t kResyncMicroseconds = 3000;
// How long the device stays open playing silence after the last tone, so
// that tones a little apart do not close and open it each time.
constexpr uint64_t kTailMicroseconds = 300000;
// A device that takes samples faster than they play (one without a clock,
// such as ALSA's null device) would have the thread spin; it waits instead
// once the wave runs this far ahead of the clock.
constexpr uint64_t kMostAheadMicroseconds = 4 * kLatencyMicroseconds;
// How long the end waits for the sound's thread to close the device.
constexpr auto kEndWait = std::chrono::milliseconds(100);

uint64_t MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

void SleepMicroseconds(uint64_t wait) {
  const timespec pause{static_cast<time_t>(wait / 1000000u),
                       static_cast<long>((wait % 1000000u) * 1000u)};
  nanosleep(&pause, nullptr);
}

// What the sink's thread and its owner share. Owned by both, so that a
// thread left behind still finds it.
struct SinkState {
  SinkState() : player(kSampleRate, kLatencyMicroseconds) {}

  TonePlayer player;
  QuietStandardStreams quiet;
  std::mutex mutex;
  std::condition_variable wake;  // to the sink's thread
  std::condition_variable done;  // to the owner
  bool toneWaiting = false;      // under mutex: a tone came while the device was closed
  bool finished = false;         // under mutex: the thread has closed everything
  std::atomic<bool> quit{false};
  std::atomic<bool> opened{false};
};

class SilentSink : public AudioSink {
 public:
  void SetTone(uint64_t, double) override {}
  bool HasDevice() const override { return false; }
};

// The sink's thread: loads the library, opens the device for every tone
// that finds it closed, and closes it once its tail of silence is over.
class SoundThread {
 public:
  explicit SoundThread(SinkState& state) : state_(state) {}

  void Run() {
    {
      const QuietStandardStreams::During quiet(state_.quiet);
      LoadDefaultOutputLibrary();
    }
    while (AwaitTone()) {
      std::unique_ptr<PcmOutput> output;
      {
        const QuietStandardStreams::During quiet(state_.quiet);
        output = OpenDefaultOutput(PcmFormat{kSampleRate, kBufferMicroseconds});
      }
      if (!output) break;  // no device: the tones go nowhere, as with the silent sink
      state_.opened.store(true, std::memory_order_release);
      const bool playing = Play(*output);
      const QuietStandardStreams::During quiet(state_.quiet);
      output.reset();
      if (!playing) break;
    }
    std::lock_guard<std::mutex> lock(state_.mutex);
    state_.finished = true;
    state_.done.notify_all();
  }

 private:
  // False at the end.
  bool AwaitTone() {
    std::unique_lock<std::mutex> lock(state_.mutex);
    state_.wake.wait(lock, [this] { return state_.quit.load() || state_.toneWaiting; });
    state_.toneWaiting = false;
    return !state_.quit.load();
  }

  // Until the tail of silence is over (true), or the end or a failed device
  // (false).
  bool Play(PcmOutput& output) {
    TonePlayer& player = state_.player;
    player.Restart();
    float block[kBlockSamples];
    while (!state_.quit.load(std::memory_order_relaxed)) {
      {
        // Every tone handed over so far is in the ring, and this render
        // sees it; one that comes later opens the device again if the tail
        // has closed it meanwhile.
        std::lock_guard<std::mutex> lock(state_.mutex);
        state_.toneWaiting = false;
      }
      KeepPlace(output);
      player.Render(block, kBlockSamples, MonotonicMicroseconds());
      if (!output.Write(block, kBlockSamples)) return false;
      if (player.SilentSamples() >= kTailMicroseconds * kSampleRate / 1000000u) return true;
      const uint64_t now = MonotonicMicroseconds();
      const uint64_t until = player.RenderedUntilMicroseconds();
      if (until > now + kMostAheadMicroseconds)
        SleepMicroseconds(until - now - kLatencyMicroseconds);
    }
    return false;
  }

  // Where the device says the next sample will be heard: once that is
  // later than the time line by more than kResyncMicroseconds (the device
  // ran dry and paused, which delays all that follows), the time line
  // follows, so that the sound never drifts behind the picture; otherwise it
  // runs on by the sample count, which keeps every tone's length exact. (A
  // device without a clock takes samples ahead of the time line: that is
  // left to the pacing below.)
  void KeepPlace(PcmOutput& output) {
    TonePlayer& player = state_.player;
    if (!player.Started()) return;
    const std::optional<uint64_t> delay = output.DelayMicroseconds();
    if (!delay) return;
    const uint64_t heard = MonotonicMicroseconds() + *delay;
    if (heard > player.RenderedUntilMicroseconds() + kResyncMicroseconds) player.Resync(heard);
  }

  SinkState& state_;
};

class DeviceSink : public AudioSink {
 public:
  DeviceSink() : state_(std::make_shared<SinkState>()) {}
  ~DeviceSink() override { Close(); }
  DeviceSink(const DeviceSink&) = delete;
  DeviceSink& operator=(const DeviceSink&) = delete;

  void SetTone(uint64_t atMicroseconds, double hertz) override {
    // Repeated silence changes nothing; left out, it cannot fill the
    // hand-over while the device is closed and nothing empties it.
    if (hertz == lastHertz_) return;
    lastHertz_ = hertz;
    state_->player.Push(TonePlayer::Change{atMicroseconds, hertz});
    if (hertz <= 0) return;
    Prepare();
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->toneWaiting = true;
    }
    state_->wake.notify_one();
  }

  bool HasDevice() const override { return state_->opened.load(std::memory_order_acquire); }

  void Prepare() override {
    if (started_) return;
    started_ = true;
    // The thread starts with every signal but the faults of its own code
    // blocked (and so do the threads the library starts from it): Ctrl-C,
    // a hang-up or a termination go to the program's thread, which acts on
    // them, never to one stuck in the library.
    sigset_t blocked;
    sigset_t previous;
    sigfillset(&blocked);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) {
      sigdelset(&blocked, fault);
    }
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    worker_ = std::thread([state = state_] { SoundThread(*state).Run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  bool Close() override {
    if (!worker_.joinable()) return closedCleanly_;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->quit.store(true);
    }
    state_->wake.notify_one();
    bool finished = false;
    {
      std::unique_lock<std::mutex> lock(state_->mutex);
      finished = state_->done.wait_for(lock, kEndWait, [this] { return state_->finished; });
    }
    if (finished) {
      worker_.join();
      return closedCleanly_ = true;
    }
    // The library has not come back: its thread is left to itself, with
    // the standard streams given back to the program.
    state_->quiet.Abandon();
    worker_.detach();
    return closedCleanly_ = false;
  }

 private:
  std::shared_ptr<SinkState> state_;
  double lastHertz_ = 0;
  bool started_ = false;
  bool closedCleanly_ = true;
  std::thread worker_;
};

}  // namespace

std::unique_ptr<AudioSink> MakeSilentSink() { return std::make_unique<SilentSink>(); }

std::unique_ptr<AudioSink> OpenDefaultAudioSink() { return std::make_unique<DeviceSink>(); }

}  // namespace velko
