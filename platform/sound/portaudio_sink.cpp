// The default output device through PortAudio, playing the speaker's square
// wave from a TonePlayer.
#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "platform/sound/audio_sink.h"
#include "platform/sound/tone_player.h"

namespace velko {
namespace {

constexpr uint32_t kSampleRate = 48000;
// How far the wave runs behind the program: long enough for a callback
// period and the device's own buffering, short enough not to be noticed.
constexpr uint64_t kLatencyMicroseconds = 60000;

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

class SilentSink : public AudioSink {
 public:
  void SetTone(uint64_t, double) override {}
  bool HasDevice() const override { return false; }
};

class PortAudioSink : public AudioSink {
 public:
  PortAudioSink() : player_(kSampleRate, kLatencyMicroseconds) {}
  ~PortAudioSink() override {
    QuietStandardStreams quiet;
    if (stream_) {
      Pa_StopStream(stream_);
      Pa_CloseStream(stream_);
    }
    Pa_Terminate();
  }
  PortAudioSink(const PortAudioSink&) = delete;
  PortAudioSink& operator=(const PortAudioSink&) = delete;

  // Called with the library initialised; false leaves it to the destructor.
  bool Start() {
    if (Pa_GetDefaultOutputDevice() == paNoDevice) return false;
    if (Pa_OpenDefaultStream(&stream_, 0, 1, paFloat32, kSampleRate, paFramesPerBufferUnspecified,
                             &PortAudioSink::Callback, this) != paNoError) {
      stream_ = nullptr;
      return false;
    }
    if (Pa_StartStream(stream_) != paNoError) return false;
    return true;
  }

  void SetTone(uint64_t atMicroseconds, double hertz) override {
    player_.Push(TonePlayer::Change{atMicroseconds, hertz});
  }
  bool HasDevice() const override { return true; }

 private:
  static int Callback(const void*, void* output, unsigned long frames,
                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self) {
    auto* sink = static_cast<PortAudioSink*>(self);
    sink->player_.Render(static_cast<float*>(output), frames, MonotonicMicroseconds());
    return paContinue;
  }

  TonePlayer player_;
  PaStream* stream_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioSink> MakeSilentSink() { return std::make_unique<SilentSink>(); }

std::unique_ptr<AudioSink> OpenDefaultAudioSink() {
  std::unique_ptr<PortAudioSink> sink;
  {
    QuietStandardStreams quiet;
    if (Pa_Initialize() != paNoError) {
      Pa_Terminate();
      return MakeSilentSink();
    }
    sink = std::make_unique<PortAudioSink>();
    if (!sink->Start()) {
      sink.reset();  // stops the library, still quiet
      return MakeSilentSink();
    }
  }
  return sink;
}

}  // namespace velko
