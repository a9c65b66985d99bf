// Runs a program in a pseudo-terminal and reads its screen through libvterm,
// a real terminal emulator: keys go in as a terminal sends them, cells come
// back with their characters and exact colours, and the pty's settings can
// be compared before and after the program. Every wait is bounded.
//
//   PtyOptions options;
//   options.argv = {APPGEN_PATH};
//   options.env = {"COLORTERM=truecolor", "LC_ALL=C.UTF-8"};
//   options.workingDirectory = temporaryDirectory;
//   PtyHarness pty(options);
//   ASSERT_TRUE(pty.WaitForText("Press any key", 5s));
//   pty.Send(keys::kDown);
//   pty.Send(keys::kEnter);
//   ASSERT_TRUE(pty.WaitUntil([&] { return pty.RowText(3) == "..."; }, 5s));
//   EXPECT_EQ(pty.ForegroundRgb(10, 3), 0xFFFF55u);
//   const auto status = pty.WaitForExit(5s);
//   EXPECT_EQ(PtyHarness::CompareTermios(pty.TermiosBefore(), pty.TermiosNow()), "");
//
// The program runs as the foreground job of a session leader that stands in
// for the shell, so /dev/tty, SIGWINCH and job control (SIGTSTP) work as they
// do for a user. Standard input and output are the pty; standard error is
// collected apart (ErrorOutput).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/vterm_screen.h"

namespace velko::e2e {

class StreamDecoder;

using Milliseconds = std::chrono::milliseconds;

// What an xterm-like terminal sends for the keys the programs use.
namespace keys {
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kInsert = "\x1b[2~";
inline constexpr std::string_view kDelete = "\x1b[3~";
inline constexpr std::string_view kTab = "\t";
inline constexpr std::string_view kShiftTab = "\x1b[Z";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kEscape = "\x1b";  // alone: see PtyHarness::SendEscape
inline constexpr std::string_view kCtrlC = "\x03";
inline constexpr std::string_view kCtrlX = "\x18";
}  // namespace keys

struct PtyOptions {
  std::vector<std::string> argv;      // argv[0] is the program's path
  std::vector<std::string> env;       // "NAME=value", added to (or replacing in) the harness's
  std::vector<std::string> unsetEnv;  // names removed from the environment
  int columns = 80;
  int rows = 25;
  std::string workingDirectory;  // empty: the harness's own
  // The pty's settings at the start. By default those of a fresh pty, the
  // cooked mode a shell leaves, so that a program that forgets to restore
  // them is caught; rawAtStart gives cfmakeraw settings instead.
  bool rawAtStart = false;
  // The program's output is CP437, as a bulletin board's terminal takes it:
  // bytes from 0x80 up are shown as their CP437 glyphs (Output() keeps the
  // bytes as they came), and bold colours as their bright forms.
  bool cp437Output = false;
  // The terminal reads the output in this charset (as iconv names it), as
  // one started in a locale of that charset does; empty: UTF-8.
  std::string outputCharset;
  // Signals the program finds blocked at its start, as a parent that
  // blocked them would leave them.
  std::vector<int> blockedSignals;
  // The program leads a session of its own instead of running as a shell's
  // job: its process group is orphaned, and the kernel discards the stop
  // signals of job control there.
  bool ownSession = false;
  // The terminal answers what it is asked, as a real one does: libvterm's
  // own answers (device attributes) always, and where set, these colours
  // (0xRRGGBB by ANSI palette entry) for palette queries (OSC 4;n;?),
  // which libvterm does not answer but most emulators do.
  std::optional<std::array<uint32_t, 16>> reportedPalette;
  // The cursor style (DECSCUSR Ps) the terminal shows at the start, as the
  // user's settings or an earlier program left it; nothing: libvterm's own
  // blinking block. libvterm answers the cursor-style request (DECRQSS) as
  // xterm does, DCS 1 $ r Ps SP q ST; answersCursorStyle false makes it a
  // terminal that does not answer (its DECRQSS answers are dropped).
  std::optional<int> cursorStyleAtStart;
  bool answersCursorStyle = true;
  // libvterm answers the rendition request (DECRQSS for SGR) with the
  // 24-bit colour it keeps, as xterm and kitty do; false makes it a terminal
  // that does not (those answers are dropped).
  bool answersRendition = true;
  // Palette writes (OSC 4 ; n ; rgb:...) change what the palette queries
  // report, as in xterm; false: they are ignored, as zutty and pterm do.
  bool paletteTakesWrites = true;
  // A slow line towards the program (a link that splits its packets after
  // an ESC): the bytes after every ESC, answers and keys alike, wait this
  // long, in order. Zero: none wait.
  Milliseconds pauseAfterEscape{0};
};

// How the program ended.
struct ExitStatus {
  bool signalled = false;
  int code = -1;   // exit code, when it exited
  int signal = 0;  // the signal that ended it, when signalled
};

// The status that waitpid reported, read.
ExitStatus ExitStatusFrom(int waitStatus);

using test::CellColour;

class PtyHarness {
 public:
  explicit PtyHarness(const PtyOptions& options);
  ~PtyHarness();  // kills the program if it still runs
  PtyHarness(const PtyHarness&) = delete;
  PtyHarness& operator=(const PtyHarness&) = delete;

  // Keys, as the terminal sends them ("\x1b[A" for Up, "\r" for Enter).
  void Send(std::string_view bytes);
  // The Escape key: ESC, then a pause longer than the 25 ms after which a
  // lone ESC counts as the key, so the next bytes do not join it.
  void SendEscape();
  // Reads the program's output until predicate holds or timeout passes;
  // returns whether it held.
  bool WaitUntil(const std::function<bool()>& predicate, Milliseconds timeout);
  // Reads what arrives within the time.
  void Pump(Milliseconds time);
  // Waits until the text appears anywhere on the screen.
  bool WaitForText(std::string_view utf8, Milliseconds timeout);

  // The screen (0-based column and row).
  std::string CellText(int column, int row) const;  // UTF-8; "" for an empty cell
  CellColour Foreground(int column, int row) const;
  CellColour Background(int column, int row) const;
  uint32_t ForegroundRgb(int column, int row) const { return Foreground(column, row).rgb; }
  uint32_t BackgroundRgb(int column, int row) const { return Background(column, row).rgb; }
  bool Blink(int column, int row) const;
  std::string RowText(int row) const;  // UTF-8, trailing blanks removed
  std::string ScreenText() const;      // every row, '\n' after each
  int CursorColumn() const;
  int CursorRow() const;
  bool CursorVisible() const;
  // The cursor's style as DECSCUSR sets it: 1 blinking block, 2 steady
  // block, 3 and 4 underline, 5 and 6 bar.
  int CursorStyle() const;
  // Everything the program wrote to the terminal, and to its standard error.
  const std::string& Output() const { return output_; }
  // When each piece of the output arrived: the output up to end came in by
  // the time at (one entry per read from the pty).
  struct Arrival {
    size_t end;
    std::chrono::steady_clock::time_point at;
  };
  const std::vector<Arrival>& Arrivals() const { return arrivals_; }
  // What the program wrote to standard error (under an emulator, without
  // the emulator's own report of a program ended by a signal).
  std::string ErrorOutput() const;
  // The window sizes the program asked the emulator for (XTWINOPS
  // CSI 8;rows;columns t), in order, as "80x25".
  std::vector<std::string> WindowSizeRequests() const;

  // Everything the terminal has sent (keys and answers) has been written
  // towards the program: the slow line holds nothing back.
  bool LineTowardsProgramEmpty() const { return towardsProgram_.empty() && answers_.empty(); }

  // Changes the window size (the program gets SIGWINCH).
  void Resize(int columns, int rows);
  void SendSignal(int signal);
  pid_t Pid() const { return pid_; }
  // Waits for the end; nothing if the program still runs after timeout.
  std::optional<ExitStatus> WaitForExit(Milliseconds timeout);
  // The same without reading the program's output meanwhile, as a terminal
  // that has stopped reading (a stalled connection) would.
  std::optional<ExitStatus> WaitForExitNotReading(Milliseconds timeout);
  // Fills the pty's queue towards the terminal with NUL bytes, which no
  // terminal shows, as a stalled connection fills its buffers: from now on
  // the program's writes wait (or fail with EAGAIN) until the terminal reads
  // again. A paced program writes too little for a pause alone to do that.
  // Returns the bytes queued.
  size_t FillTerminalQueue();

  // The pty's settings: as they were when the program started, and now.
  const termios& TermiosBefore() const { return before_; }
  termios TermiosNow() const;
  // The fields a program changes when it enters raw mode: flags and the
  // special characters. An empty result means equal; else what differs.
  static std::string CompareTermios(const termios& a, const termios& b);

 private:
  // The steps of the start: the pty in its settings, the terminal's screen
  // with what it answers, and the program on the pty.
  void OpenTerminal(const PtyOptions& options);
  void StartScreen(const PtyOptions& options);
  void StartProgram(const PtyOptions& options);
  void ReadAvailable(int timeoutMs);
  void Feed(const char* data, size_t length);
  // Answers the palette queries complete in the output so far.
  void AnswerPaletteQueries();
  static void TerminalAnswer(const char* bytes, size_t length, void* harness);
  void SendAnswers();
  // Writes towards the program what the slow line lets through by now.
  void PassTowardsProgram();

  int master_ = -1;
  int slave_ = -1;  // kept open so the settings can be read after the end
  int errorPipe_ = -1;
  pid_t pid_ = -1;       // the program
  pid_t shellPid_ = -1;  // the session leader that runs it as a job
  std::optional<ExitStatus> exit_;
  termios before_{};
  std::unique_ptr<test::VtermScreen> terminal_;
  std::string output_;
  std::optional<std::array<uint32_t, 16>> reportedPalette_;
  size_t paletteQueriesFrom_ = 0;  // where in output_ the next query may start
  std::string answers_;            // the terminal's answers, still to send
  std::vector<Arrival> arrivals_;
  std::string errors_;
  bool cp437Output_ = false;
  std::unique_ptr<StreamDecoder> decoder_;  // when the output is not UTF-8 nor CP437
  bool answersCursorStyle_ = true;
  bool answersRendition_ = true;
  bool paletteTakesWrites_ = true;
  Milliseconds pauseAfterEscape_{0};
  std::string towardsProgram_;  // on the slow line, not yet written
  std::chrono::steady_clock::time_point lineFreeAt_{};
};

// Runs a program with no controlling terminal at all (standard streams on
// pipes); returns its end and what it wrote to standard error.
struct DetachedRun {
  std::optional<ExitStatus> status;
  std::string errorOutput;
  std::string standardOutput;
};
DetachedRun RunWithoutTerminal(const std::vector<std::string>& argv, Milliseconds timeout);

}  // namespace velko::e2e
