// The audio side of the speaker: tone changes stamped on the program's clock
// come in from the program's thread, and the sound device's callback renders
// them at their times, a fixed latency later. The hand-over is a bounded
// single-producer, single-consumer ring, so the program never waits for the
// audio and the audio never waits for a lock.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/sound/square_wave.h"

namespace velko {

class TonePlayer {
 public:
  struct Change {
    uint64_t atMicroseconds;
    double hertz;
  };
  static constexpr size_t kCapacity = 1024;

  // latencyMicroseconds: how far behind the program's clock the wave plays,
  // so that a change stamped now still lands at its exact place.
  TonePlayer(uint32_t sampleRate, uint64_t latencyMicroseconds);

  // Program thread. Returns false (the change is dropped) if the ring is full.
  bool Push(Change change);

  // Audio thread: count samples starting at the program time
  // startMicroseconds (the first call fixes the time line; later calls go on
  // from where the previous one ended).
  void Render(float* out, size_t count, uint64_t startMicroseconds);

  // While no Render runs (the stream is stopped): the next Render fixes the
  // time line afresh, so that a stream started again plays every change at
  // its time stamp. The wave's phase and the pending changes stay.
  void Restart() { started_ = false; }
  bool Started() const { return started_; }
  // Audio thread: how many of the samples rendered last were silence with no
  // change waiting, and where on the clock the rendered wave ends.
  uint64_t SilentSamples() const { return silentSamples_; }
  // Audio thread: the next sample will be heard at nextSampleMicroseconds,
  // not where the time line put it (the device ran dry and paused): the
  // time line follows, so that the wave keeps its place behind the program.
  void Resync(uint64_t nextSampleMicroseconds) {
    originMicroseconds_ = nextSampleMicroseconds - samplesDone_ * 1000000u / sampleRate_;
  }
  uint64_t RenderedUntilMicroseconds() const {
    return originMicroseconds_ + samplesDone_ * 1000000u / sampleRate_;
  }

 private:
  uint32_t sampleRate_;
  uint64_t latency_;
  SquareWave wave_;
  std::array<Change, kCapacity> ring_{};
  std::atomic<size_t> head_{0};  // next slot to write (program thread)
  std::atomic<size_t> tail_{0};  // next slot to read (audio thread)
  bool started_ = false;
  uint64_t originMicroseconds_ = 0;
  uint64_t samplesDone_ = 0;
  uint64_t silentSamples_ = 0;
};

}  // namespace velko
