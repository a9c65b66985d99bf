/*
 * Runs a program on a pseudo-terminal and plays the terminal at its other end, with libvterm as
 * the screen. The constructor opens the terminal, makes the screen and only then starts the
 * program, under a relay process that acts as its shell unless ownSession is set. Nothing happens
 * in the background: output is read, shown and answered only while a call reaches ReadAvailable,
 * which hands it to Feed. Replies gather in answers_ and go back at once or, with a pause after
 * ESC, through towardsProgram_. Exit is learned from shellPid_, while signals go to pid_, the
 * program itself.
 */
#include "tests/support/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "platform/common/cp437.h"
#include "tests/support/stream_decoder.h"

namespace velko::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Under qemu-user (VELKO_TESTS_EMULATED: the arm64 build's tests) the
// emulator is the program the kernel starts: a library to preload is handed
// to the emulated program through QEMU_SET_ENV, as the emulator's own loader
// would try it first and complain that it is not one of its architecture.
std::string ForTheProgram(const std::string& entry) {
#if defined(VELKO_TESTS_EMULATED)
  if (entry.rfind("LD_PRELOAD=", 0) == 0) return "QEMU_SET_ENV=" + entry;
#endif
  return entry;
}

// The environment for the child: the harness's own, changed as asked.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& given,
                                          const std::vector<std::string>& remove) {
  std::vector<std::string> add;
  for (const std::string& a : given) add.push_back(ForTheProgram(a));
  std::vector<std::string> env;
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool drop = false;
    for (const std::string& r : remove) drop = drop || nameOf(entry) == r;
    // An inherited entry gives way to an added one of the same name, as a name listed twice would
    // leave it to the program which value it finds.
    for (const std::string& a : add) drop = drop || nameOf(entry) == nameOf(a);
    if (!drop) env.push_back(entry);
  }
  for (const std::string& a : add) env.push_back(a);
  return env;
}

// The pointers lead into argv and env, which must stay in place until execve has copied them.
// execve searches no PATH, so argv[0] has to be a path. _exit ends the forked copy without writing
// out stdio buffers copied from the harness.
[[noreturn]] void Exec(const std::vector<std::string>& argv, std::vector<std::string> env) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  execve(args[0], args.data(), envp.data());
  _exit(127);
}

// In the child: the terminal as the program's standard input and output,
// its errors into the harness's pipe, the signals asked for blocked, its
// working directory; then the program.
[[noreturn]] void ExecOnTerminal(const PtyOptions& options, int terminal, int errors,
                                 const std::vector<std::string>& env) {
  // dup2 leaves close-on-exec off on the copies, so 0, 1 and 2 stay open in the program while the
  // originals close at the exec.
  dup2(terminal, 0);
  dup2(terminal, 1);
  dup2(errors, 2);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int s : options.blockedSignals) sigaddset(&blocked, s);
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
  if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
    _exit(126);
  }
  Exec(options.argv, env);
}

// In the child, which leads the terminal's session: like a shell, it runs
// the program as its foreground job in a process group of its own, so job
// control works (a session leader's own group would be orphaned, and the
// kernel ignores SIGTSTP there); tells the harness the program's pid, and
// ends as the program ended.
[[noreturn]] void RunAsAShellsJob(const PtyOptions& options, int terminal, int errors, int pidPipe,
                                  const std::vector<std::string>& env) {
  // Calling tcsetpgrp from a background group stops the caller with SIGTTOU by default, and both
  // processes may be in one when they call it. SIGHUP is ignored so that the relay outlives a
  // hangup to report the program's end.
  signal(SIGTTOU, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  const pid_t program = fork();
  if (program == 0) {
    // Parent and child both set the group and the foreground, so it holds whichever of them runs
    // first: the program must not start before it owns the terminal.
    setpgid(0, 0);
    tcsetpgrp(terminal, getpid());
    signal(SIGTTOU, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    ExecOnTerminal(options, terminal, errors, env);
  }
  setpgid(program, program);
  tcsetpgrp(terminal, program);
  [[maybe_unused]] const ssize_t sent = write(pidPipe, &program, sizeof program);
  int status = 0;
  while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
  }
  // The relay dies of the same signal, so the harness's waitpid on the relay reports what befell
  // the program: after a SIGSEGV, signalled with signal 11, not an exit code.
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    // No core file from the relay: only the program's end matters.
    struct rlimit none {};
    setrlimit(RLIMIT_CORE, &none);
    raise(WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

}  // namespace

ExitStatus ExitStatusFrom(int status) {
  ExitStatus s;
  if (WIFEXITED(status)) {
    s.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    s.signalled = true;
    s.signal = WTERMSIG(status);
  }
  return s;
}

// A charset without a decoder is refused before any process or terminal exists. The screen must be
// there before the program starts, as Feed writes into it.
PtyHarness::PtyHarness(const PtyOptions& options) : cp437Output_(options.cp437Output) {
  if (!options.outputCharset.empty()) {
    decoder_ = std::make_unique<StreamDecoder>(options.outputCharset);
    if (!decoder_->Ok()) throw std::runtime_error("no decoder for " + options.outputCharset);
  }
  OpenTerminal(options);
  StartScreen(options);
  StartProgram(options);
}

void PtyHarness::OpenTerminal(const PtyOptions& options) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(options.columns);
  size.ws_row = static_cast<unsigned short>(options.rows);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  if (options.rawAtStart) {
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
  }
  // Taken after rawAtStart has been applied and before the program runs, so before_ is the state
  // the program found.
  tcgetattr(slave_, &before_);
}

void PtyHarness::StartScreen(const PtyOptions& options) {
  // A bulletin board's terminal shows a bold colour as its bright form.
  terminal_ = std::make_unique<test::VtermScreen>(
      options.columns, options.rows,
      test::VtermOptions{.utf8 = true, .boldIsBright = cp437Output_});
  terminal_->OnAnswer(&PtyHarness::TerminalAnswer, this);
  reportedPalette_ = options.reportedPalette;
  answersCursorStyle_ = options.answersCursorStyle;
  answersRendition_ = options.answersRendition;
  paletteTakesWrites_ = options.paletteTakesWrites;
  pauseAfterEscape_ = options.pauseAfterEscape;
  if (options.cursorStyleAtStart) {
    terminal_->Feed("\x1b[" + std::to_string(*options.cursorStyleAtStart) + " q");
  }
}

void PtyHarness::StartProgram(const PtyOptions& options) {
  int errors[2];
  if (pipe2(errors, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const std::vector<std::string> env = ChildEnvironment(options.env, options.unsetEnv);
  int pidPipe[2];
  if (pipe2(pidPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  shellPid_ = fork();
  if (shellPid_ < 0) throw std::runtime_error("fork failed");
  if (shellPid_ == 0) {
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    // Signals the test runner ignores or blocks would otherwise stay so in the program, as both
    // outlive the exec.
    for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.ownSession) {
      const pid_t self = getpid();
      [[maybe_unused]] const ssize_t sent = write(pidPipe[1], &self, sizeof self);
      ExecOnTerminal(options, slave_, errors[1], env);
    }
    RunAsAShellsJob(options, slave_, errors[1], pidPipe[1], env);
  }
  // With the harness's own write end closed, the read ends instead of waiting for ever if the
  // child dies before it has sent a pid; pid_ is then -1 and no signal is sent to it.
  close(pidPipe[1]);
  if (read(pidPipe[0], &pid_, sizeof pid_) != sizeof pid_) pid_ = -1;
  close(pidPipe[0]);
  close(errors[1]);
  errorPipe_ = errors[0];
  fcntl(errorPipe_, F_SETFL, O_NONBLOCK);
  fcntl(master_, F_SETFL, O_NONBLOCK);
}

PtyHarness::~PtyHarness() {
  // Once exit_ is set the child has been reaped and its pid may belong to another process, so
  // nothing is killed. The program is killed as well as the relay, as it could outlive the relay
  // otherwise.
  if (shellPid_ > 0 && !exit_) {
    if (pid_ > 0) kill(pid_, SIGKILL);
    kill(shellPid_, SIGKILL);
    int status = 0;
    waitpid(shellPid_, &status, 0);
  }
  close(master_);
  close(slave_);
  close(errorPipe_);
}

// The request names rows first, the result columns first: ESC [8;25;80t is returned as "80x25".
// All output since the start is searched.
std::vector<std::string> PtyHarness::WindowSizeRequests() const {
  static const std::regex kRequest("\x1b\\[8;([0-9]+);([0-9]+)t");
  std::vector<std::string> sizes;
  for (auto it = std::sregex_iterator(output_.begin(), output_.end(), kRequest);
       it != std::sregex_iterator(); ++it) {
    sizes.push_back((*it)[2].str() + "x" + (*it)[1].str());
  }
  return sizes;
}

// With a pause after ESC the bytes are queued, and later calls of ReadAvailable send what could
// not go at once; otherwise the call returns once the terminal has taken them all or failed.
void PtyHarness::Send(std::string_view bytes) {
  if (pauseAfterEscape_.count() > 0) {
    towardsProgram_ += bytes;
    PassTowardsProgram();
    return;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    } else {
      ReadAvailable(5);  // let the program drain its input
    }
  }
}

void PtyHarness::SendEscape() {
  Send("\x1b");
  Pump(Milliseconds(60));
}

void PtyHarness::TerminalAnswer(const char* bytes, size_t length, void* harness) {
  static_cast<PtyHarness*>(harness)->answers_.append(bytes, length);
}

int PtyHarness::CursorStyle() const {
  // The numbers are those of DECSCUSR: odd blinks, the even one after it is steady, so a steady
  // underline is 3 + 1 = 4.
  const int steady = terminal_->CursorBlinks() ? 0 : 1;
  switch (terminal_->CursorShape()) {
    case VTERM_PROP_CURSORSHAPE_UNDERLINE:
      return 3 + steady;
    case VTERM_PROP_CURSORSHAPE_BAR_LEFT:
      return 5 + steady;
    default:
      return 1 + steady;
  }
}

void PtyHarness::SendAnswers() {
  // Written once libvterm is done with the output: never from inside it.
  // A terminal without DECRQSS for the cursor style or the rendition:
  // those of libvterm's DCS ... $ r ... ST answers are not sent.
  for (size_t at = answers_.find("\x1bP"); at != std::string::npos;) {
    const size_t end = answers_.find("\x1b\\", at + 2);
    if (end == std::string::npos) {
      answers_.erase(at);
      break;
    }
    const char last = answers_[end - 1];
    if ((last == 'q' && !answersCursorStyle_) || (last == 'm' && !answersRendition_)) {
      answers_.erase(at, end + 2 - at);
      at = answers_.find("\x1bP", at);
    } else {
      at = answers_.find("\x1bP", end);
    }
  }
  if (pauseAfterEscape_.count() > 0) {
    towardsProgram_ += answers_;
    answers_.clear();
    PassTowardsProgram();
    return;
  }
  size_t done = 0;
  while (done < answers_.size()) {
    const ssize_t n = write(master_, answers_.data() + done, answers_.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      break;
    } else {
      // Waits for room instead of reading as Send does: ReadAvailable would call Feed again while
      // Feed is still in this call. Without room within 100 ms the rest of the answers is dropped.
      pollfd out{master_, POLLOUT, 0};
      if (poll(&out, 1, 100) <= 0) break;
    }
  }
  answers_.clear();
}

// Sends up to and including the next ESC, then holds the line for pauseAfterEscape_: of "a", ESC,
// "[A" the first two bytes go now and "[A" in a later call, once lineFreeAt_ has passed.
void PtyHarness::PassTowardsProgram() {
  while (!towardsProgram_.empty() && Clock::now() >= lineFreeAt_) {
    const size_t escape = towardsProgram_.find('\x1b');
    const size_t length = escape == std::string::npos ? towardsProgram_.size() : escape + 1;
    const ssize_t n = write(master_, towardsProgram_.data(), length);
    if (n <= 0) return;  // the program has not read its input yet
    towardsProgram_.erase(0, static_cast<size_t>(n));
    if (static_cast<size_t>(n) == length && escape != std::string::npos) {
      lineFreeAt_ = Clock::now() + pauseAfterEscape_;
    }
  }
}

// Answers a colour query in output_ once: paletteQueriesFrom_ marks how far the search has come,
// and a sequence cut off by the end of a read is looked at again when more has arrived.
void PtyHarness::AnswerPaletteQueries() {
  for (;;) {
    const size_t start = output_.find("\x1b]4;", paletteQueriesFrom_);
    if (start == std::string::npos) {
      paletteQueriesFrom_ = output_.size() > 3 ? output_.size() - 3 : 0;
      return;
    }
    const size_t end = output_.find_first_of("\x07\x1b", start + 4);
    if (end == std::string::npos || (output_[end] == '\x1b' && end + 1 >= output_.size())) {
      paletteQueriesFrom_ = start;  // the rest is still to come
      return;
    }
    paletteQueriesFrom_ = end + 1;
    const std::string body = output_.substr(start + 4, end - start - 4);
    const size_t semicolon = body.find(';');
    if (semicolon == std::string::npos) continue;
    const int index = std::atoi(body.substr(0, semicolon).c_str());
    if (index < 0 || index >= 16) continue;
    unsigned red = 0, green = 0, blue = 0;
    // A write rather than a query: "3;rgb:aa/55/00" makes entry 3 0xAA5500 where the terminal
    // takes writes, and gets no answer either way.
    if (std::sscanf(body.c_str() + semicolon, ";rgb:%2x/%2x/%2x", &red, &green, &blue) == 3) {
      if (paletteTakesWrites_) {
        (*reportedPalette_)[static_cast<size_t>(index)] = (red << 16) | (green << 8) | blue;
      }
      continue;
    }
    if (body.substr(semicolon) != ";?") continue;
    // 0x101 times a byte repeats it in 16 bits: 0xAA5500 is reported as aaaa/5555/0000, and 0xFF
    // reaches the full 0xFFFF.
    const uint32_t rgb = (*reportedPalette_)[static_cast<size_t>(index)];
    char answer[64];
    // 16 bits a channel, as xterm reports them, and ended as the query was.
    std::snprintf(answer, sizeof answer, "\x1b]4;%d;rgb:%04x/%04x/%04x%s", index,
                  ((rgb >> 16) & 0xFF) * 0x101, ((rgb >> 8) & 0xFF) * 0x101, (rgb & 0xFF) * 0x101,
                  output_[end] == '\x07' ? "\x07" : "\x1b\\");
    answers_ += answer;
  }
}

void PtyHarness::Feed(const char* data, size_t length) {
  output_.append(data, length);
  // Before libvterm answers what follows (the device attributes), as a
  // terminal answers in order.
  if (reportedPalette_) AnswerPaletteQueries();
  arrivals_.push_back(Arrival{output_.size(), Clock::now()});
  if (decoder_) {
    terminal_->Feed(decoder_->Decode(std::string_view(data, length)));
    SendAnswers();
    return;
  }
  if (!cp437Output_) {
    terminal_->Feed(std::string_view(data, length));
    SendAnswers();
    return;
  }
  std::string glyphs;
  for (size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<uint8_t>(data[i]);
    // Bytes below 0x80 pass unchanged, so escape sequences reach the screen whole; 0xB0 becomes
    // the UTF-8 of U+2591. Each character is one byte, so a read may end anywhere.
    if (byte < 0x80) {
      glyphs += data[i];
    } else {
      AppendUtf8(glyphs, Cp437ToUnicode(byte));
    }
  }
  terminal_->Feed(glyphs);
  SendAnswers();
}

void PtyHarness::ReadAvailable(int timeoutMs) {
  PassTowardsProgram();
  if (!towardsProgram_.empty()) {
    // The poll must end when the line is free again, or the queued bytes would wait out the whole
    // timeout. The cast cuts fractions off, so 9.4 ms become 9 + 1 = 10 and the poll does not wake
    // too soon.
    const auto untilFree =
        std::chrono::duration_cast<Milliseconds>(lineFreeAt_ - Clock::now()).count() + 1;
    timeoutMs = static_cast<int>(std::clamp<long long>(untilFree, 0, timeoutMs));
  }
  pollfd fds[2] = {{master_, POLLIN, 0}, {errorPipe_, POLLIN, 0}};
  if (poll(fds, 2, timeoutMs) <= 0) return;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    Feed(buffer, static_cast<size_t>(n));
  }
  for (;;) {
    const ssize_t n = read(errorPipe_, buffer, sizeof buffer);
    if (n <= 0) break;
    errors_.append(buffer, static_cast<size_t>(n));
  }
}

// Reads and tests at least once, even with a timeout of 0. It waits in steps of 20 ms at most, as
// a predicate may depend on something that wakes no poll, such as the program's end.
bool PtyHarness::WaitUntil(const std::function<bool()>& predicate, Milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    ReadAvailable(0);
    if (predicate()) return true;
    const auto now = Clock::now();
    if (now >= end) return false;
    const auto left = std::chrono::duration_cast<Milliseconds>(end - now).count();
    ReadAvailable(static_cast<int>(std::min<long long>(left, 20)));
  }
}

void PtyHarness::Pump(Milliseconds time) {
  WaitUntil([] { return false; }, time);
}

bool PtyHarness::WaitForText(std::string_view utf8, Milliseconds timeout) {
  return WaitUntil([&] { return ScreenText().find(utf8) != std::string::npos; }, timeout);
}

std::string PtyHarness::CellText(int column, int row) const {
  const VTermScreenCell cell = terminal_->Cell(column, row);
  std::string text;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    AppendUtf8(text, static_cast<char32_t>(cell.chars[i]));
  }
  return text;
}

CellColour PtyHarness::Foreground(int column, int row) const {
  return terminal_->Foreground(column, row);
}

CellColour PtyHarness::Background(int column, int row) const {
  return terminal_->Background(column, row);
}

bool PtyHarness::Blink(int column, int row) const {
  return terminal_->Cell(column, row).attrs.blink != 0;
}

std::string PtyHarness::RowText(int row) const {
  std::string text;
  for (int column = 0; column < terminal_->Columns(); ++column) {
    const std::string cell = CellText(column, row);
    text += cell.empty() ? " " : cell;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string PtyHarness::ScreenText() const {
  std::string text;
  for (int row = 0; row < terminal_->Rows(); ++row) text += RowText(row) + "\n";
  return text;
}

int PtyHarness::CursorColumn() const { return terminal_->Cursor().col; }
int PtyHarness::CursorRow() const { return terminal_->Cursor().row; }
bool PtyHarness::CursorVisible() const { return terminal_->CursorVisible(); }

void PtyHarness::Resize(int columns, int rows) {
  // The screen changes first, so what the program redraws on SIGWINCH lands on the new size.
  terminal_->Resize(columns, rows);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH
}

void PtyHarness::SendSignal(int signal) {
  if (pid_ > 0 && !exit_) kill(pid_, signal);
}

std::optional<ExitStatus> PtyHarness::WaitForExit(Milliseconds timeout) {
  if (exit_) return exit_;
  // Reads output while it waits, so a program blocked on a full terminal can still finish. The
  // status is that of shellPid_, which ends as the program did.
  WaitUntil(
      [this] {
        int status = 0;
        const pid_t done = waitpid(shellPid_, &status, WNOHANG);
        if (done == shellPid_) exit_ = ExitStatusFrom(status);
        return exit_.has_value();
      },
      timeout);
  if (exit_) ReadAvailable(10);  // whatever the last writes left in the pty
  return exit_;
}

// For a terminal that takes nothing more: the output stays where it is, so a queue filled by
// FillTerminalQueue is not emptied from this side while the program ends.
std::optional<ExitStatus> PtyHarness::WaitForExitNotReading(Milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!exit_) {
    int status = 0;
    if (waitpid(shellPid_, &status, WNOHANG) == shellPid_) {
      exit_ = ExitStatusFrom(status);
    } else if (std::chrono::steady_clock::now() >= until) {
      break;
    } else {
      std::this_thread::sleep_for(Milliseconds(5));
    }
  }
  return exit_;
}

size_t PtyHarness::FillTerminalQueue() {
  // A description of its own, so that the program's descriptors of the same
  // pty stay blocking.
  const char* name = ptsname(master_);
  const int queue = name == nullptr ? -1 : open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (queue < 0) return 0;
  // The kernel moves queued bytes on towards the reader's side a little at a
  // time and takes a smaller write than a large one, so the queue is full
  // only once no write of any size has been taken for a while.
  static constexpr char kNothing[4096] = {};
  static constexpr size_t kSizes[] = {sizeof kNothing, 256, 16, 1};
  constexpr auto kQuiet = Milliseconds(50);
  size_t queued = 0;
  auto lastTaken = std::chrono::steady_clock::now();
  // Each write taken starts the 50 ms afresh; the sizes go from large to small, so single bytes
  // fill what the larger ones could not.
  while (std::chrono::steady_clock::now() - lastTaken < kQuiet) {
    bool taken = false;
    for (const size_t size : kSizes) {
      const ssize_t written = write(queue, kNothing, size);
      if (written > 0) {
        queued += static_cast<size_t>(written);
        taken = true;
        break;
      }
    }
    if (taken) {
      lastTaken = std::chrono::steady_clock::now();
    } else {
      std::this_thread::sleep_for(Milliseconds(2));
    }
  }
  close(queue);
  return queued;
}

termios PtyHarness::TermiosNow() const {
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}

// Empty when equal, else the names of what differs, such as "c_lflag c_cc[6] "; the line speeds
// are not compared.
std::string PtyHarness::CompareTermios(const termios& a, const termios& b) {
  std::string differences;
  if (a.c_iflag != b.c_iflag) differences += "c_iflag ";
  if (a.c_oflag != b.c_oflag) differences += "c_oflag ";
  if (a.c_cflag != b.c_cflag) differences += "c_cflag ";
  if (a.c_lflag != b.c_lflag) differences += "c_lflag ";
  for (int i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i]) differences += "c_cc[" + std::to_string(i) + "] ";
  }
  return differences;
}

std::string PtyHarness::ErrorOutput() const {
#if defined(VELKO_TESTS_EMULATED)
  // qemu reports a program ended by a signal that dumps core in a line of its
  // own ("qemu: uncaught target signal 11 (Segmentation fault) - core
  // dumped"), where the kernel would write nothing.
  std::string errors;
  size_t start = 0;
  while (start < errors_.size()) {
    // A last line without a newline ends at the end of the text: find gives npos, min makes it
    // size() - 1, and the 1 added makes it size().
    const size_t end = std::min(errors_.find('\n', start), errors_.size() - 1) + 1;
    const std::string_view line(errors_.data() + start, end - start);
    if (line.rfind("qemu: uncaught target signal ", 0) != 0) errors += line;
    start = end;
  }
  return errors;
#else
  return errors_;
#endif
}

// status stays empty when the pipes cannot be made or the program outlasts the timeout; in the
// second case it is killed and the output so far is kept.
DetachedRun RunWithoutTerminal(const std::vector<std::string>& argv, Milliseconds timeout) {
  DetachedRun run;
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal: /dev/tty cannot be opened
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    Exec(argv, ChildEnvironment({}, {}));
  }
  close(out[1]);
  close(err[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  fcntl(err[0], F_SETFL, O_NONBLOCK);
  const auto end = Clock::now() + timeout;
  char buffer[4096];
  while (Clock::now() < end) {
    int status = 0;
    // Asked before the reads: what the program wrote is in the pipes by the time its end is seen,
    // so the reads that follow take the last of it.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) run.standardOutput.append(buffer, n);
    while ((n = read(err[0], buffer, sizeof buffer)) > 0) run.errorOutput.append(buffer, n);
    if (done == pid) {
      run.status = ExitStatusFrom(status);
      break;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    poll(fds, 2, 10);
  }
  if (!run.status) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(out[0]);
  close(err[0]);
  return run;
}

}  // namespace velko::e2e
