/*
 * Turns time-stamped tone changes into samples. Push fills a ring on one thread; Render empties it
 * on another, cutting its block at the sample where the next change falls due, so that a change
 * need not wait for a block's edge. Positions are computed from the origin and the running sample
 * count, so rounding does not add up from block to block.
 */
#include "platform/sound/tone_player.h"

namespace velko {

TonePlayer::TonePlayer(uint32_t sampleRate, uint64_t latencyMicroseconds)
    : sampleRate_(sampleRate), latency_(latencyMicroseconds), wave_(sampleRate) {}

bool TonePlayer::Push(Change change) {
  const size_t head = head_.load(std::memory_order_relaxed);
  // One slot stays empty, so that equal indices can only mean an empty ring: 1023 changes fit.
  const size_t next = (head + 1) % kCapacity;
  if (next == tail_.load(std::memory_order_acquire)) return false;
  ring_[head] = change;
  // The release makes the slot's contents visible to the reader before the new head is.
  head_.store(next, std::memory_order_release);
  return true;
}

void TonePlayer::Render(float* out, size_t count, uint64_t startMicroseconds) {
  if (!started_) {
    started_ = true;
    originMicroseconds_ = startMicroseconds;
    samplesDone_ = 0;
  }
  size_t done = 0;
  while (done < count) {
    // Program time of the next sample, seen through the latency.
    const uint64_t sampleTime =
        originMicroseconds_ + (samplesDone_ + done) * 1000000u / sampleRate_;
    const uint64_t programTime = sampleTime >= latency_ ? sampleTime - latency_ : 0;
    // Apply every change that is due; a late change applies at once.
    size_t tail = tail_.load(std::memory_order_relaxed);
    while (tail != head_.load(std::memory_order_acquire) &&
           ring_[tail].atMicroseconds <= programTime) {
      wave_.SetFrequency(ring_[tail].hertz);
      tail = (tail + 1) % kCapacity;
      tail_.store(tail, std::memory_order_release);
    }
    // Render up to the next pending change.
    size_t end = count;
    if (tail != head_.load(std::memory_order_acquire)) {
      const uint64_t due = ring_[tail].atMicroseconds + latency_;
      // With the origin at 0 and 48000 Hz, a change due at 10000 us falls on sample 480.
      const uint64_t sampleIndex =
          due > originMicroseconds_ ? (due - originMicroseconds_) * sampleRate_ / 1000000u : 0;
      if (sampleIndex > samplesDone_ + done) {
        const uint64_t until = sampleIndex - samplesDone_;
        if (until < end) end = static_cast<size_t>(until);
      } else {
        // Rounding down can name the current sample for a change not yet due: 10 us at 48000 Hz
        // gives sample 0. One sample is rendered so that the loop moves on; sample 1, at 20 us,
        // then takes the change.
        end = done + 1;
      }
    }
    wave_.Render(out + done, end - done);
    done = end;
  }
  samplesDone_ += count;
  const bool waiting =
      tail_.load(std::memory_order_relaxed) != head_.load(std::memory_order_acquire);
  silentSamples_ = wave_.Frequency() > 0 || waiting ? 0 : silentSamples_ + count;
}

}  // namespace velko
