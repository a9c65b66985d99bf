/*
 * Holds the descriptor of the controlling terminal, its mode as found, and a buffer of output the
 * terminal has not yet taken. Open and Adopt record that mode before anything changes it, so
 * EnterRawMode can work on a copy and RestoreMode can put the original back. Reads and writes rely
 * on the descriptor being non-blocking; Drain does the waiting, in poll, and PutBack builds on it
 * for the end.
 */
#include "platform/terminal/terminal_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace velko {

std::unique_ptr<TerminalDevice> TerminalDevice::Open(std::string& error) {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = std::string("no terminal to run in (/dev/tty: ") + std::strerror(errno) + ")";
    return nullptr;
  }
  return Adopt(fd, error);
}

// Takes ownership of fd: it is closed here on failure, after errno has gone into the message, and
// by the destructor otherwise.
std::unique_ptr<TerminalDevice> TerminalDevice::Adopt(int fd, std::string& error) {
  termios found{};
  if (tcgetattr(fd, &found) != 0) {
    error = std::string("no terminal to run in (/dev/tty: ") + std::strerror(errno) + ")";
    close(fd);
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return std::unique_ptr<TerminalDevice>(new TerminalDevice(fd, found));
}

TerminalDevice::~TerminalDevice() { close(fd_); }

void TerminalDevice::EnterRawMode() {
  termios raw = found_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // Without ISIG, Ctrl-C arrives as byte 0x03 instead of raising a signal.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  while (tcsetattr(fd_, TCSADRAIN, &raw) != 0 && errno == EINTR) {
  }
}

void TerminalDevice::RestoreMode() {
  while (tcsetattr(fd_, TCSADRAIN, &found_) != 0 && errno == EINTR) {
  }
}

void TerminalDevice::PutBack(std::string_view bytes, int timeoutMs) {
  Queue(bytes);
  if (Drain(timeoutMs)) {
    RestoreMode();
    return;
  }
  // The terminal has stopped reading. Dropping the backlog makes room for bytes, which are queued
  // again because they may have been dropped with it.
  DiscardUnreadOutput();
  Queue(bytes);
  TryWrite();
  // TCSADRAIN would wait here for output that a stalled terminal may never take.
  while (tcsetattr(fd_, TCSANOW, &found_) != 0 && errno == EINTR) {
  }
}

std::optional<TerminalDevice::Size> TerminalDevice::WindowSize() const {
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return std::nullopt;
  return Size{ws.ws_col, ws.ws_row};
}

void TerminalDevice::ReadAvailable(std::string& into) {
  char buffer[512];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
      // A short read has emptied the input; exactly 512 bytes may have more behind them.
      if (static_cast<size_t>(n) < sizeof buffer) return;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;  // nothing more now, end of file (hang-up) or an error
  }
}

void TerminalDevice::TryWrite() {
  while (!pending_.empty()) {
    const ssize_t n = write(fd_, pending_.data(), pending_.size());
    if (n > 0) {
      pending_.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    pending_.clear();  // the terminal is gone: nothing will ever take these bytes
    return;
  }
}

// False means only that the terminal stalled; a terminal that is gone gives true, as TryWrite then
// empties pending_.
bool TerminalDevice::Drain(int timeoutMs) {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  long lastProgress = 0;  // when the terminal last took bytes, from start
  for (;;) {
    const size_t before = pending_.size();
    TryWrite();
    if (pending_.empty()) return true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative: from 1.9 s to 2.1 s gives 1000 - 800 = 200.
    const long elapsed =
        (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (pending_.size() < before) lastProgress = elapsed;
    if (elapsed - lastProgress >= kStalledMilliseconds) return false;
    if (elapsed >= timeoutMs) return true;  // slow, but still reading
    // Both limits lie beyond elapsed after the checks above, so the wait is positive and never
    // poll's endless -1.
    const long wait = std::min<long>(timeoutMs, lastProgress + kStalledMilliseconds) - elapsed;
    pollfd p{fd_, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(wait));
  }
}

void TerminalDevice::DiscardUnreadOutput() {
  pending_.clear();
  tcflush(fd_, TCOFLUSH);
}

}  // namespace velko
