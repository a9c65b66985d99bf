// Signals, as the terminal and door platforms handle them (LivePc).
//
// The break signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT), job control (SIGTSTP,
// SIGCONT) and SIGWINCH are only noted by their handlers: the signal number
// goes into a self-pipe, which the program's wait watches with poll, so a
// waiting program wakes at once and a busy one sees it at its next check.
//
// The fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
// SIGSYS) and std::terminate put the terminal back as it was found, remove
// the temporary file of an unfinished save, and then let the signal end the
// process as it would have. That work is done in the handler with only
// async-signal-safe calls, from the state in EmergencyState.
//
// Signal dispositions belong to the process, so there is one relay per
// process: the only process-wide state of the platform.
#pragma once

#include <signal.h>
#include <termios.h>

#include <vector>

namespace velko {

// What a fatal-signal handler needs to put the terminal back.
struct EmergencyState {
  int terminalFd = -1;
  termios found{};
  // The temporary file of an unfinished save (HostFiles::PendingTemporaryPath),
  // a NUL-terminated string that stays valid while the relay is installed.
  const char* pendingTemporaryPath = nullptr;
  // Where the program's cursor is, so the shell's prompt starts below it.
  volatile sig_atomic_t cursorRow = 0;     // 1-based terminal row
  volatile sig_atomic_t cursorColumn = 0;  // 1-based terminal column
  volatile sig_atomic_t resetCursorShape = 0;
  // The Ps of the CSI Ps SP q that puts the cursor's style back.
  volatile sig_atomic_t cursorStyle = 0;
  // The window size to give back (XTWINOPS), 0 when there is none.
  volatile sig_atomic_t restoreWindowColumns = 0;
  volatile sig_atomic_t restoreWindowRows = 0;
  // What puts the terminal's palette back (NUL-terminated), or nothing; it
  // stays valid while the relay is installed.
  const char* volatile paletteRestore = nullptr;
};

class SignalRelay {
 public:
  // Installs the handlers; state must outlive the relay. Where the
  // self-pipe cannot be made (no descriptor left) nothing is installed.
  explicit SignalRelay(EmergencyState& state);
  ~SignalRelay();  // back to the dispositions found
  SignalRelay(const SignalRelay&) = delete;
  SignalRelay& operator=(const SignalRelay&) = delete;

  // Whether the handlers are in place; if not, the errno of the failure.
  bool Installed() const { return setupError_ == 0; }
  int SetupError() const { return setupError_; }

  // The pipe end to poll for POLLIN.
  int Descriptor() const;
  // The signals noted since the last call, oldest first.
  std::vector<int> Take();

  // SIGTSTP's own effect: stops the process and the rest of its process
  // group, the job (the caller has restored the terminal); returns once it
  // is continued.
  void StopProcess();

  // Puts the terminal back from the emergency state: attributes reset,
  // cursor shown below the program's cursor, settings as found, temporary
  // file removed. Async-signal-safe.
  static void RestoreFromSignal();

 private:
  int setupError_ = 0;
};

}  // namespace velko
