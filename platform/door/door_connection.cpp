/*
 * Moves bytes between the caller's descriptors and the door without blocking, and spaces the
 * output to a line rate when one is set. Output gathers in one pending string that both the paced
 * and the final draining path send through the same write loop. A failed read or write that is
 * neither an interruption nor a full or empty descriptor ends in one hang-up flag, after which
 * reads give nothing and queued bytes are dropped. The descriptors' flags and the terminal's modes
 * are kept at construction so that they can be put back.
 */
#include "platform/door/door_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace velko {
namespace {

constexpr uint64_t kBitsPerByte = 10;  // a start bit, 8 data bits, a stop bit

uint64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

int SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

}  // namespace

DoorConnection::DoorConnection(int input, int output, uint32_t bitsPerSecond)
    : input_(input), output_(output), bitsPerSecond_(bitsPerSecond) {
  inputFlags_ = SetNonBlocking(input_);
  // With one descriptor for both directions, a second look would find O_NONBLOCK already set and
  // take it for the original state.
  outputFlags_ = output_ == input_ ? inputFlags_ : SetNonBlocking(output_);
  termios modes{};
  if (isatty(input_) && tcgetattr(input_, &modes) == 0) {
    terminalModes_ = modes;
    cfmakeraw(&modes);
    tcsetattr(input_, TCSANOW, &modes);
  }
}

void DoorConnection::Restore() {
  // The descriptors may be shared with the board that started the door.
  if (terminalModes_) tcsetattr(input_, TCSANOW, &*terminalModes_);
  terminalModes_.reset();
  if (inputFlags_ >= 0) fcntl(input_, F_SETFL, inputFlags_);
  if (output_ != input_ && outputFlags_ >= 0) fcntl(output_, F_SETFL, outputFlags_);
  // Forgetting what was saved makes a second call, such as the destructor's, change nothing.
  inputFlags_ = outputFlags_ = -1;
}

void DoorConnection::NoteHangUp() {
  hungUp_ = true;
  pending_.clear();
}

// The size must not be 0: read would then return 0, which counts here as end of file.
size_t DoorConnection::ReadSome(char* into, size_t size) {
  while (!hungUp_) {
    const ssize_t n = read(input_, into, size);
    if (n > 0) return static_cast<size_t>(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    NoteHangUp();  // end of file, or the connection reset or gone
  }
  return 0;
}

void DoorConnection::Queue(std::string_view bytes) {
  if (!hungUp_) pending_.append(bytes);
}

size_t DoorConnection::WriteSome(size_t limit) {
  size_t written = 0;
  while (!pending_.empty() && written < limit && !hungUp_) {
    const size_t size = pending_.size() < limit - written ? pending_.size() : limit - written;
    const ssize_t n = write(output_, pending_.data(), size);
    if (n > 0) {
      pending_.erase(0, static_cast<size_t>(n));
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    NoteHangUp();  // EPIPE, ECONNRESET and the like: nobody will take these bytes
  }
  return written;
}

void DoorConnection::TryWrite(uint64_t now) {
  if (pending_.empty() || hungUp_) return;
  if (bitsPerSecond_ == 0) {
    WriteSome(pending_.size());
    return;
  }
  if (now < lineFreeAt_) return;
  const size_t written = WriteSome(pending_.size());
  // At 9600 bits per second, 960 bytes hold the line for 960 * 10 * 1000000 / 9600 = 1000000
  // microseconds. Bytes the descriptor did not take stay pending and wait out that time too.
  lineFreeAt_ = now + written * kBitsPerByte * 1000000u / bitsPerSecond_;
}

bool DoorConnection::Busy(uint64_t now) const {
  return !pending_.empty() || (bitsPerSecond_ != 0 && now < lineFreeAt_);
}

std::optional<uint64_t> DoorConnection::LineFreeAt(uint64_t now) const {
  if (bitsPerSecond_ == 0 || now >= lineFreeAt_) return std::nullopt;
  return lineFreeAt_;
}

void DoorConnection::Drain(int timeoutMs) {
  const uint64_t start = MonotonicMilliseconds();
  for (;;) {
    WriteSome(pending_.size());
    if (pending_.empty() || hungUp_) return;
    const uint64_t elapsed = MonotonicMilliseconds() - start;
    if (elapsed >= static_cast<uint64_t>(timeoutMs)) return;
    pollfd p{output_, POLLOUT, 0};
    // Waits only for what is left of the timeout; a wake-up by a signal just goes round the loop
    // and measures again.
    poll(&p, 1, static_cast<int>(static_cast<uint64_t>(timeoutMs) - elapsed));
  }
}

}  // namespace velko
