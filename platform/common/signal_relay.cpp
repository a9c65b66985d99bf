#include "platform/common/signal_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <exception>

#include "console/decimal.h"

namespace velko {
namespace {

constexpr int kNotedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Process-wide, as signal dispositions are: set while a relay is installed.
EmergencyState* gState = nullptr;
int gPipe[2] = {-1, -1};
struct sigaction gFoundNoted[sizeof kNotedSignals / sizeof kNotedSignals[0]];
struct sigaction gFoundFatal[sizeof kFatalSignals / sizeof kFatalSignals[0]];
std::terminate_handler gFoundTerminate = nullptr;
volatile sig_atomic_t gRestored = 0;

void NoteSignal(int signal) {
  const int savedErrno = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t ignored = write(gPipe[1], &byte, 1);
  errno = savedErrno;
}

void AppendNumber(char* buffer, size_t& length, int value) {
  length += WriteDecimal(value > 0 ? static_cast<uint32_t>(value) : 0u, buffer + length);
}

void AppendText(char* buffer, size_t& length, const char* text) {
  while (*text) buffer[length++] = *text++;
}

long ElapsedMilliseconds(const timespec& since) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

// Writes what the terminal takes within kRestoreMilliseconds, without ever
// blocking: a terminal that has stopped reading (a stalled connection) must
// not keep a dying process alive. When the pictures it has not read yet
// leave no room, they are discarded to make room for the restoring bytes.
// Async-signal-safe.
void WriteWithin(int fd, const char* bytes, size_t length) {
  constexpr long kRestoreMilliseconds = 200;
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  bool flushed = false;
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;  // the terminal is gone
    const long elapsed = ElapsedMilliseconds(start);
    if (elapsed >= kRestoreMilliseconds / 2 && !flushed) {
      tcflush(fd, TCOFLUSH);
      flushed = true;
      continue;
    }
    if (elapsed >= kRestoreMilliseconds) return;
    // Woken by room to write, or at the next step: the flush, then the end.
    const long nextStep = flushed ? kRestoreMilliseconds : kRestoreMilliseconds / 2;
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(nextStep - elapsed));
  }
}

void FatalSignal(int signal) {
  SignalRelay::RestoreFromSignal();
  // Let the signal do what it would have done: the default action, raised
  // again on return from this handler (or at once for a raised signal).
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

[[noreturn]] void Terminated() {
  SignalRelay::RestoreFromSignal();
  std::abort();
}

}  // namespace

SignalRelay::SignalRelay(EmergencyState& state) {
  if (pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    setupError_ = errno != 0 ? errno : EMFILE;
    gPipe[0] = gPipe[1] = -1;
    return;
  }
  gState = &state;
  gRestored = 0;
  for (size_t i = 0; i < sizeof kNotedSignals / sizeof kNotedSignals[0]; ++i) {
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(kNotedSignals[i], &action, &gFoundNoted[i]);
  }
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
    struct sigaction action {};
    action.sa_handler = FatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(kFatalSignals[i], &action, &gFoundFatal[i]);
  }
  gFoundTerminate = std::set_terminate(Terminated);
  // A parent may have left some of them blocked (a blocked SIGTERM would
  // never stop the program, a blocked SIGWINCH never redraw it).
  sigset_t handled;
  sigemptyset(&handled);
  for (int signal : kNotedSignals) sigaddset(&handled, signal);
  for (int signal : kFatalSignals) sigaddset(&handled, signal);
  sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

SignalRelay::~SignalRelay() {
  if (!Installed()) return;
  for (size_t i = 0; i < sizeof kNotedSignals / sizeof kNotedSignals[0]; ++i) {
    sigaction(kNotedSignals[i], &gFoundNoted[i], nullptr);
  }
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
    sigaction(kFatalSignals[i], &gFoundFatal[i], nullptr);
  }
  std::set_terminate(gFoundTerminate);
  close(gPipe[0]);
  close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
  gState = nullptr;
}

int SignalRelay::Descriptor() const { return gPipe[0]; }

std::vector<int> SignalRelay::Take() {
  std::vector<int> signals;
  unsigned char buffer[64];
  for (;;) {
    const ssize_t n = read(gPipe[0], buffer, sizeof buffer);
    if (n > 0) {
      for (ssize_t i = 0; i < n; ++i) signals.push_back(buffer[i]);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return signals;
  }
}

void SignalRelay::StopProcess() {
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction noted {};
  sigaction(SIGTSTP, &stop, &noted);
  // As the terminal's own suspend character does, the whole job stops: a
  // wrapper that waits for the program (make, sh -c, a script) stops with
  // it, so the shell sees the job stopped and takes its terminal back. A
  // session leader has no job around it, and stops (or, its group being
  // orphaned, does not) on its own.
  if (getsid(0) == getpid()) {
    raise(SIGTSTP);  // stops here until SIGCONT
  } else {
    kill(0, SIGTSTP);  // the caller too, before kill returns
  }
  sigaction(SIGTSTP, &noted, nullptr);
}

void SignalRelay::RestoreFromSignal() {
  EmergencyState* state = gState;
  if (state == nullptr || gRestored) return;
  gRestored = 1;
  if (state->pendingTemporaryPath != nullptr && state->pendingTemporaryPath[0] != '\0') {
    unlink(state->pendingTemporaryPath);
  }
  if (state->terminalFd < 0) return;
  // Attributes reset, cursor shape and visibility back, cursor at column 1
  // of the row below the program's cursor.
  char sequence[128];
  size_t length = 0;
  AppendText(sequence, length, "\x1b[0m");
  if (state->resetCursorShape) {
    AppendText(sequence, length, "\x1b[");
    AppendNumber(sequence, length, state->cursorStyle);
    AppendText(sequence, length, " q");
  }
  if (state->cursorRow > 0) {
    AppendText(sequence, length, "\x1b[");
    AppendNumber(sequence, length, state->cursorRow);
    AppendText(sequence, length, ";");
    AppendNumber(sequence, length, state->cursorColumn > 0 ? state->cursorColumn : 1);
    AppendText(sequence, length, "H");
    if (state->cursorColumn > 1) AppendText(sequence, length, "\r\n");
  }
  if (state->restoreWindowColumns > 0 && state->restoreWindowRows > 0) {
    AppendText(sequence, length, "\x1b[8;");
    AppendNumber(sequence, length, state->restoreWindowRows);
    AppendText(sequence, length, ";");
    AppendNumber(sequence, length, state->restoreWindowColumns);
    AppendText(sequence, length, "t");
  }
  AppendText(sequence, length, "\x1b[?25h");
  WriteWithin(state->terminalFd, sequence, length);
  if (const char* palette = state->paletteRestore) {
    size_t paletteLength = 0;
    while (palette[paletteLength] != '\0') ++paletteLength;
    WriteWithin(state->terminalFd, palette, paletteLength);
  }
  // At once: draining first would wait for a terminal that may never read.
  tcsetattr(state->terminalFd, TCSANOW, &state->found);
}

}  // namespace velko
