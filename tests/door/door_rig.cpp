/*
 * Stands in for both ends of a door program's line in tests: the board that starts the door and
 * the caller who uses it. A board writes a script or configuration into a scratch directory, takes
 * a free loopback port and runs socat or sshd as a Child until that port listens. Callers arrive
 * by telnet, by ssh or through SocketCaller on a bare descriptor. SocketCaller has no thread:
 * bytes reach received_ and terminal_ only while one of its methods reads, so screen text is as
 * fresh as the last read.
 */
#include "tests/door/door_rig.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/common/cp437.h"

namespace velko::door_test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Whether something listens on the loopback port (/proc/net/tcp, state 0A).
bool Listening(int port) {
  // Reading the kernel's table leaves the server untouched. A trial connection would be taken by a
  // socat without fork as its one caller and would start the door.
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  char wanted[16];
  // The table shows ports as four upper-case hex digits after the address, so port 8080 is matched
  // as ":1F90" at the end of "0100007F:1F90".
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local.size() > 5 && local.substr(local.size() - 5) == wanted && state == "0A") return true;
  }
  return false;
}

// Binding to port 0 makes the kernel choose, and getsockname tells which port it was. The port is
// free again after close, so another process can take it first; both boards therefore try up to
// five times.
int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

}  // namespace

// A file that cannot be opened gives the same empty result as an empty file, so callers may ask
// for a log before it exists.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

Child::Child(const Setup& setup) {
  // The pointers refer to the strings in setup.argv, which outlive the constructor. The list is
  // built before fork, so the child has no memory to allocate for it.
  std::vector<char*> args;
  for (const std::string& a : setup.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The parent leaves here with the child's pid. Everything below runs in the child, which ends in
  // execv or _exit and never returns from the constructor.
  if (pid_ != 0) return;
  setsid();  // no controlling terminal, like a program a board starts
  const int null = open("/dev/null", O_RDWR);
  // A negative descriptor in the setup means /dev/null.
  dup2(setup.standardInput >= 0 ? setup.standardInput : null, 0);
  dup2(setup.standardOutput >= 0 ? setup.standardOutput : null, 1);
  const int errors = setup.errorFile.empty()
                         ? null
                         : open(setup.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(errors, 2);
  if (setup.inherited >= 0) {
    // The copies made by dup2 lose close-on-exec by themselves, but this descriptor keeps its own
    // number and must have the flag cleared. Doing it after fork leaves the parent's flag as it
    // was.
    const int flags = fcntl(setup.inherited, F_GETFD);
    fcntl(setup.inherited, F_SETFD, flags & ~FD_CLOEXEC);
  }
  // Ignored signals and the blocked mask survive execv, so without these resets the program would
  // start with whatever the test process had set.
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv(args[0], args.data());
  // _exit skips the exit handlers and buffered output copied from the parent. A failed execv thus
  // shows up as exit status 127 from Wait, not as an exception.
  _exit(127);
}

// Once the status has been collected the kernel may give the pid to another process, so only a
// child not yet reaped is killed. The waitpid keeps it from staying a zombie.
Child::~Child() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// This also reaps: if the child has ended, its status is stored and a later Wait returns it at
// once.
bool Child::Running() { return !Wait(Milliseconds(0)).has_value(); }

// The child is checked before the clock, so a zero timeout still makes one check. waitpid hands
// out a status once, which is why it is kept in status_ for later calls.
std::optional<ExitStatus> Child::Wait(Milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (!status_) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = e2e::ExitStatusFrom(status);
      break;
    }
    if (Clock::now() >= end) break;
    std::this_thread::sleep_for(Milliseconds(5));
  }
  return status_;
}

// The socket stays open after the kernel has picked its port, so nobody else can take the port in
// between.
Listener::Listener() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd_, 8) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  socklen_t length = sizeof address;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

Listener::~Listener() { close(fd_); }

// Returns -1 on timeout. Otherwise the descriptor belongs to the caller, and close-on-exec keeps
// it from a Child unless the setup passes it on.
int Listener::Accept(Milliseconds timeout) {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return -1;
  return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

SocatBoard::SocatBoard(const ScratchDirectory& scratch, const std::vector<std::string>& doorArgv,
                       bool manyCallers)
    : statusFile_(scratch / "door.status"),
      errorFile_(scratch / "door.errors"),
      boardErrorFile_(scratch / "socat.errors") {
  // The door's command, and afterwards its exit code, kept by a script.
  // socat ends at once when a write to a caller who is gone fails (EPIPE,
  // ECONNRESET), and sends SIGTERM to the script on its way out; a door
  // that was still writing then ends on its own a moment later. The trap
  // keeps the script waiting for it to record the code. A trap with a
  // command, unlike an ignored signal, is not inherited: the door starts
  // with SIGTERM at its default.
  const fs::path script = scratch / "door.sh";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\n";
    out << "trap : TERM\n";
    // Single quotes keep spaces and shell characters in a word as they are, so a word must not
    // contain a single quote itself.
    for (const std::string& word : doorArgv) out << "'" << word << "' ";
    // With many callers several scripts share the error file, and each must append, or a new door
    // would wipe the errors of earlier ones.
    out << (manyCallers ? "2>>'" : "2>'") << errorFile_.string() << "'\n";
    // The code goes to a side file that is then renamed, so DoorExitCode cannot find the status
    // file while it is still empty, where std::stoi would throw.
    out << "echo $? >'" << statusFile_.string() << ".part'\n";
    out << "mv '" << statusFile_.string() << ".part' '" << statusFile_.string() << "'\n";
  }
  // The block above has closed the stream, so the script is complete before socat can run it.
  chmod(script.c_str(), 0755);
  for (int attempt = 0; attempt < 5 && !socat_; ++attempt) {
    port_ = FreeLoopbackPort();
    Child::Setup setup;
    // -t 10: once the caller is gone, socat keeps taking the door's output
    // while the door ends, rather than closing the line after its default
    // half second.
    setup.argv = {SOCAT_PATH, "-t", "10",
                  "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr" +
                      (manyCallers ? ",fork,backlog=256" : ""),
                  "EXEC:" + script.string()};
    setup.errorFile = boardErrorFile_.string();
    auto socat = std::make_unique<Child>(setup);
    const auto end = Clock::now() + Milliseconds(3000);
    // A socat that fails to bind exits, which ends the wait early and moves on to another port.
    while (Clock::now() < end && socat->Running() && !Listening(port_)) {
      std::this_thread::sleep_for(Milliseconds(5));
    }
    // The port test alone could be met by another process that took the port first, so socat must
    // be alive too. A Child not kept here is killed and reaped as the attempt ends.
    if (socat->Running() && Listening(port_)) socat_ = std::move(socat);
  }
  if (!socat_) throw std::runtime_error("socat does not listen");
}

// Returns nothing if the script has not recorded a code in time. The shell reports death by a
// signal as 128 plus its number, so a door ended by SIGKILL gives 137.
std::optional<int> SocatBoard::DoorExitCode(Milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    if (fs::exists(statusFile_)) return std::stoi(ReadWhole(statusFile_));
    if (Clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(Milliseconds(10));
  }
}

std::string SocatBoard::DoorErrors() const { return ReadWhole(errorFile_); }

std::string SocatBoard::BoardErrors() const { return ReadWhole(boardErrorFile_); }

std::string SshBoard::Missing() {
  for (const char* tool : {"/usr/sbin/sshd", "/usr/bin/ssh", "/usr/bin/ssh-keygen"}) {
    if (access(tool, X_OK) != 0) {
      return std::string(tool) + " is not installed (make test-ssh-door installs OpenSSH)";
    }
  }
  return "";
}

SshBoard::SshBoard(const ScratchDirectory& scratch, const std::vector<std::string>& doorArgv)
    : directory_(scratch / "ssh") {
  fs::create_directories(directory_);
  const std::string d = directory_.string();
  // The caller's public key becomes the whole authorized_keys file, matching the private key that
  // ClientArgv offers. The commands are chained, so a failure in one makes the result nonzero.
  const std::string keys = "/usr/bin/ssh-keygen -q -t ed25519 -N '' -f '" + d + "/host' && " +
                           "/usr/bin/ssh-keygen -q -t ed25519 -N '' -f '" + d + "/caller' && " +
                           "cp '" + d + "/caller.pub' '" + d + "/authorized_keys'";
  if (std::system(keys.c_str()) != 0) throw std::runtime_error("ssh-keygen failed");
  // sshd as root separates its privileges into /run/sshd.
  if (geteuid() == 0) fs::create_directories("/run/sshd");
  std::string command;
  // sshd hands the forced command to the user's shell, so the words are quoted as in the socat
  // script, with the same ban on single quotes.
  for (const std::string& word : doorArgv) command += "'" + word + "' ";
  for (int attempt = 0; attempt < 5 && !sshd_; ++attempt) {
    port_ = FreeLoopbackPort();
    {
      std::ofstream config(directory_ / "sshd_config");
      // StrictModes is off because sshd would otherwise refuse the key file over the modes of the
      // directories above it. Root may log in by key, since the client uses the account the test
      // runs under.
      config << "Port " << port_ << "\nListenAddress 127.0.0.1\n"
             << "HostKey " << d << "/host\n"
             << "AuthorizedKeysFile " << d << "/authorized_keys\n"
             << "PidFile " << d << "/sshd.pid\n"
             << "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
             << "PubkeyAuthentication yes\nPermitRootLogin prohibit-password\n"
             << "UsePAM no\nStrictModes no\nPrintMotd no\nPrintLastLog no\n"
             << "ForceCommand " << command << "\n";
    }
    Child::Setup setup;
    // -D keeps sshd in the foreground, so the Child's pid remains the server's. -e sends its log
    // to standard error, which lands in the file ServerLog reads.
    setup.argv = {"/usr/sbin/sshd", "-D", "-e", "-f", (directory_ / "sshd_config").string()};
    setup.errorFile = (directory_ / "sshd.log").string();
    auto sshd = std::make_unique<Child>(setup);
    const auto end = Clock::now() + Milliseconds(5000);
    while (Clock::now() < end && sshd->Running() && !Listening(port_)) {
      std::this_thread::sleep_for(Milliseconds(10));
    }
    if (sshd->Running() && Listening(port_)) sshd_ = std::move(sshd);
  }
  if (!sshd_) throw std::runtime_error("sshd does not listen: " + ServerLog());
}

// Running reaps a server that has already ended, so the signal cannot reach a reused pid. Child's
// destructor then deals with whatever is left.
SshBoard::~SshBoard() {
  if (sshd_ && sshd_->Running()) kill(sshd_->Pid(), SIGTERM);
}

std::vector<std::string> SshBoard::ClientArgv(bool pty) const {
  const passwd* user = getpwuid(geteuid());
  const std::string login = user != nullptr ? user->pw_name : "root";
  // -tt forces a terminal even when ssh's own input is none. The user's ssh settings and known
  // hosts are bypassed, as the host key is new for each board, and BatchMode makes ssh fail
  // instead of asking a question.
  return {"/usr/bin/ssh",
          pty ? "-tt" : "-T",
          "-F",
          "/dev/null",
          "-i",
          (directory_ / "caller").string(),
          "-p",
          std::to_string(port_),
          "-o",
          "StrictHostKeyChecking=no",
          "-o",
          "UserKnownHostsFile=/dev/null",
          "-o",
          "IdentitiesOnly=yes",
          "-o",
          "BatchMode=yes",
          "-o",
          "LogLevel=ERROR",
          login + "@127.0.0.1"};
}

std::string SshBoard::ServerLog() const { return ReadWhole(directory_ / "sshd.log"); }

std::unique_ptr<e2e::PtyHarness> TelnetCaller(int port) {
  e2e::PtyOptions options;
  // -8: an eight-bit data path; -E: no escape character, so every key goes
  // to the door.
  options.argv = {TELNET_PATH, "-8", "-E", "127.0.0.1", std::to_string(port)};
  options.env = {"TERM=ansi", "LC_ALL=C"};
  options.cp437Output = true;
  return std::make_unique<e2e::PtyHarness>(options);
}

// Takes over the descriptor and closes it later. It must not block, because ReadAvailable reads
// until EAGAIN.
SocketCaller::SocketCaller(int fd) : fd_(fd) {
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

SocketCaller::~SocketCaller() {
  if (fd_ >= 0) close(fd_);
}

void SocketCaller::BeUtf8Terminal(bool answers) {
  utf8_ = true;
  if (!answers) return;
  // The terminal keeps a pointer to this object, so the object must not move afterwards.
  terminal_.OnAnswer(
      [](const char* bytes, size_t length, void* user) {
        static_cast<SocketCaller*>(user)->Send(std::string_view(bytes, length));
      },
      this);
}

void SocketCaller::Send(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size() && fd_ >= 0) {
    // MSG_NOSIGNAL turns a write to a closed line into an error instead of a SIGPIPE that would
    // end the test process.
    const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    } else {
      // Reading while the line is full lets a door that is stuck on its own output go on and take
      // input again; waiting alone could leave both sides blocked.
      ReadAvailable(5);
    }
  }
}

// Unlike Send, this never reads. It returns the bytes accepted, fewer than asked if the line fails
// or stays full for the stall time. The unit must hold 1 to 65536 bytes, as the block is built
// from whole copies.
size_t SocketCaller::Flood(std::string_view unit, size_t total, Milliseconds stall) {
  std::string block;
  while (block.size() + unit.size() <= 65536) block += unit;
  total -= total % unit.size();  // whole units only, so the flood stays what it is
  size_t sent = 0;
  while (sent < total && fd_ >= 0) {
    // Each send goes on from where the last one stopped within a unit.
    const size_t offset = sent % unit.size();
    // With a 3-byte unit and a total of 100, the total becomes 99. If the first send takes 50
    // bytes, the next starts at offset 2 and asks for the remaining 49.
    const size_t size = std::min(block.size() - offset, total - sent);
    const ssize_t n = send(fd_, block.data() + offset, size, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) break;
    pollfd writable{fd_, POLLOUT, 0};
    if (poll(&writable, 1, static_cast<int>(stall.count())) == 0) break;
  }
  return sent;
}

void SocketCaller::ReadUntilQuiet(Milliseconds quiet, Milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + timeout;
  // The quiet period counts from the call itself, so a door that sends nothing ends the wait too.
  auto lastByte = Clock::now();
  while (!closed_ && Clock::now() < end && Clock::now() - lastByte < quiet) {
    const size_t before = received_.size();
    ReadAvailable(20);
    if (received_.size() != before) lastByte = Clock::now();
  }
}

// Waits for the first bytes only, then drains what is there. received_ keeps the raw bytes, Telnet
// commands included, while terminal_ gets the translated text.
void SocketCaller::ReadAvailable(int timeoutMs) {
  if (fd_ < 0 || closed_) return;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    // A reset counts as a close, just like an orderly end.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      closed_ = true;
      return;
    }
    if (n < 0) return;
    received_.append(buffer, static_cast<size_t>(n));
    // Telnet commands (the door's offers) are no text; the rest is CP437.
    std::string glyphs;
    for (ssize_t i = 0; i < n; ++i) {
      const auto byte = static_cast<uint8_t>(buffer[i]);
      if (byte == 0xFF && i + 2 < n && static_cast<uint8_t>(buffer[i + 1]) >= 251) {
        // Codes 251 to 254 are WILL, WONT, DO and DONT, followed by one option byte. With the
        // loop's own step, FF FB 01 is passed over whole.
        i += 2;
      } else if (byte < 0x80 || utf8_) {
        glyphs += buffer[i];
      } else {
        AppendUtf8(glyphs, Cp437ToUnicode(byte));
      }
    }
    terminal_.Feed(glyphs);
  }
}

std::string SocketCaller::RowText(int row) const {
  std::string text;
  for (int column = 0; column < 80; ++column) {
    const uint32_t c = terminal_.CodePoint(column, row);
    if (c == 0) {
      // A space keeps the text further right in its column.
      text += ' ';
    } else {
      AppendUtf8(text, static_cast<char32_t>(c));
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Each row ends in a newline, so WaitForText cannot find a phrase that wraps onto the next row.
std::string SocketCaller::ScreenText() const {
  std::string text;
  for (int row = 0; row < 25; ++row) text += RowText(row) + "\n";
  return text;
}

bool SocketCaller::WaitUntil(const std::function<bool()>& predicate, Milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    // Bytes already waiting are taken in before the first test, so even a zero timeout sees them.
    // The predicate also comes before the check for a close, so text sent just before hanging up
    // still counts.
    ReadAvailable(0);
    if (predicate()) return true;
    if (Clock::now() >= end || closed_) return false;
    ReadAvailable(20);
  }
}

bool SocketCaller::WaitForText(std::string_view utf8, Milliseconds timeout) {
  return WaitUntil([&] { return ScreenText().find(utf8) != std::string::npos; }, timeout);
}

bool SocketCaller::WaitForClose(Milliseconds timeout) {
  // The end of the stream only shows after the pending output has been read, so this reads on.
  const auto end = Clock::now() + timeout;
  while (!closed_ && Clock::now() < end) ReadAvailable(20);
  return closed_;
}

void SocketCaller::HangUp(bool abortive) {
  if (fd_ < 0) return;
  if (abortive) {
    // Lingering for zero seconds makes close drop unsent data and send a reset, as when a line
    // breaks.
    linger reset{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  close(fd_);
  // Stops the destructor from closing the number again and turns later sends and reads into
  // no-ops.
  fd_ = -1;
}

void WriteDropFile(const fs::path& path, int commHandle, const std::string& handle,
                   uint32_t minutesLeft, uint32_t node, int commType) {
  std::ofstream out(path, std::ios::binary);
  // The eleven lines carry no labels, so their order is what gives them meaning.
  out << commType << "\r\n"
      << commHandle << "\r\n"
      << "38400\r\n"
      << "VELKO Test Board\r\n"
      << "7\r\n"
      << "Ann Smith\r\n"
      << handle << "\r\n"
      << "10\r\n"
      << minutesLeft << "\r\n"
      << "1\r\n"
      << node << "\r\n";
}

}  // namespace velko::door_test
