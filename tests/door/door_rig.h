// What the door's end-to-end tests stand on: a board (socat serving the
// door program on a loopback port, or the test itself handing an accepted
// socket over with a DOOR32.SYS file), and callers (Debian's telnet in a
// pseudo-terminal read through libvterm as a CP437 terminal, or a plain
// socket with the same kind of screen). Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pty_harness.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/vterm_screen.h"

namespace velko::door_test {

using e2e::ExitStatus;
using e2e::Milliseconds;

inline constexpr Milliseconds kScreenTimeout{8000};

using test::ScratchDirectory;

std::string ReadWhole(const std::filesystem::path& path);

// A started program: its end, bounded waits, killed if still running at the
// end of the test.
class Child {
 public:
  struct Setup {
    std::vector<std::string> argv;
    int standardInput = -1;   // -1: /dev/null
    int standardOutput = -1;  // -1: /dev/null
    std::string errorFile;    // standard error goes there ("": /dev/null)
    int inherited = -1;       // a descriptor the program keeps, at its own number
  };
  explicit Child(const Setup& setup);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t Pid() const { return pid_; }
  std::optional<ExitStatus> Wait(Milliseconds timeout);
  bool Running();

 private:
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
};

// A loopback TCP listener on a port of its own.
class Listener {
 public:
  Listener();
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int Port() const { return port_; }
  // The next caller's connection, or -1 when none came in time.
  int Accept(Milliseconds timeout);

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The board as socat: one caller on a loopback port, served the program
// with standard input and output on the connection (a stdio door). The
// door's exit code and standard error are kept by the script socat runs.
class SocatBoard {
 public:
  // manyCallers: socat forks a door for each caller (a board's load), the
  // doors' standard errors appended to one file.
  SocatBoard(const ScratchDirectory& scratch, const std::vector<std::string>& doorArgv,
             bool manyCallers = false);
  pid_t Pid() const { return socat_->Pid(); }
  std::optional<ExitStatus> Wait(Milliseconds timeout) { return socat_->Wait(timeout); }
  int Port() const { return port_; }
  // The door's exit code once it has ended, or nothing after the timeout.
  std::optional<int> DoorExitCode(Milliseconds timeout);
  std::string DoorErrors() const;
  // What socat itself reported (a failed write to a caller who is gone,
  // say): for the messages of failed checks.
  std::string BoardErrors() const;

 private:
  std::filesystem::path statusFile_;
  std::filesystem::path errorFile_;
  std::filesystem::path boardErrorFile_;
  int port_ = 0;
  std::unique_ptr<Child> socat_;
};

// The board as OpenSSH: an sshd of the test's own on a loopback port, key
// authentication only, every login forced to run the door (ForceCommand),
// as a board that offers ssh does. Torn down with the object.
class SshBoard {
 public:
  // Whether sshd and ssh are installed; the reason when not.
  static std::string Missing();
  SshBoard(const ScratchDirectory& scratch, const std::vector<std::string>& doorArgv);
  ~SshBoard();
  // The client's command line: -tt asks for a pty on the board's side (the
  // door's standard input is then a terminal), -T for none.
  std::vector<std::string> ClientArgv(bool pty) const;
  std::string ServerLog() const;

 private:
  std::filesystem::path directory_;
  int port_ = 0;
  std::unique_ptr<Child> sshd_;
};

// Debian's telnet connecting to the port, in an 80x25 pseudo-terminal that
// shows CP437.
std::unique_ptr<e2e::PtyHarness> TelnetCaller(int port);

// A caller's terminal on a plain socket: CP437 and ANSI-BBS read through
// libvterm; the telnet options the door offers are left unanswered.
class SocketCaller {
 public:
  explicit SocketCaller(int fd);  // owned from now on
  ~SocketCaller();
  SocketCaller(const SocketCaller&) = delete;
  SocketCaller& operator=(const SocketCaller&) = delete;
  void Send(std::string_view bytes);
  // From now on the terminal is a UTF-8 one, as PuTTY or a modern terminal
  // running telnet is, which answers what it is asked (the cursor position)
  // where answers; otherwise it shows CP437 and answers nothing.
  void BeUtf8Terminal(bool answers);
  // Sends unit over and over, up to total bytes, reading nothing meanwhile;
  // stops early once the door has taken nothing for stall (it pushes back).
  // Returns the bytes sent.
  size_t Flood(std::string_view unit, size_t total, Milliseconds stall);
  // Reads until the door has sent nothing for quiet (at most timeout).
  void ReadUntilQuiet(Milliseconds quiet, Milliseconds timeout);
  bool WaitUntil(const std::function<bool()>& predicate, Milliseconds timeout);
  bool WaitForText(std::string_view utf8, Milliseconds timeout);
  std::string RowText(int row) const;
  std::string ScreenText() const;
  // Reads until the door closes the connection; false on the timeout.
  bool WaitForClose(Milliseconds timeout);
  // Hangs up: a close, or a reset (SO_LINGER 0) when abortive.
  void HangUp(bool abortive);
  const std::string& Received() const { return received_; }

 private:
  void ReadAvailable(int timeoutMs);
  int fd_;
  bool utf8_ = false;
  bool closed_ = false;
  test::VtermScreen terminal_{80, 25, {.boldIsBright = true}};
  std::string received_;
};

// Writes a DOOR32.SYS file for a telnet session on the socket handle.
void WriteDropFile(const std::filesystem::path& path, int commHandle, const std::string& handle,
                   uint32_t minutesLeft = 30, uint32_t node = 1, int commType = 2);

}  // namespace velko::door_test
