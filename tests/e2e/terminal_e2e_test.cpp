// The terminal platform end to end: the console probe runs in a pty and is
// read back through libvterm.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "tests/support/emulation.h"
#include "tests/support/pty_harness.h"
#include "tests/support/scratch_directory.h"

namespace velko::e2e {
namespace {

using namespace std::chrono_literals;

// Indexed by colour number 0 to 15, each entry as 0xRRGGBB. The tests compare these with the
// colours read back from the emulator, so the order has to match the numbers the probe draws with.
constexpr uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

class TerminalEndToEnd : public ::testing::Test {
 protected:
  // The console probe in the scratch directory, in a UTF-8 locale, with
  // this TERM and COLORTERM.
  PtyOptions ProbeOptions(std::vector<std::string> env = {"COLORTERM=truecolor",
                                                          "TERM=xterm-256color"}) const {
    PtyOptions options;
    options.argv = {CONSOLE_PROBE_PATH};
    options.env = std::move(env);
    options.env.push_back("LC_ALL=C.UTF-8");
    options.workingDirectory = directory_;
    return options;
  }

  std::unique_ptr<PtyHarness> Start(std::vector<std::string> env = {"COLORTERM=truecolor",
                                                                    "TERM=xterm-256color"},
                                    std::vector<std::string> unset = {},
                                    bool answersRendition = true) {
    PtyOptions options = ProbeOptions(std::move(env));
    options.answersRendition = answersRendition;
    options.unsetEnv = std::move(unset);
    auto pty = std::make_unique<PtyHarness>(options);
    // The first picture is complete once the cursor shows where the probe
    // puts it (the last thing a frame sends).
    EXPECT_TRUE(pty->WaitUntil(
        [&] { return pty->RowText(4) == "ready" && pty->CursorVisible() && pty->CursorRow() == 7; },
        5s))
        << pty->ScreenText();
    return pty;
  }

  // Files in the working directory, the save's temporary file included.
  std::vector<std::string> Files() const {
    // Directory order is unspecified; the callers compare only with an empty list or a single
    // name, so no sort is needed.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Builds the line row 5 shows for a key, with both numbers right-aligned to three places: 'a'
  // and 30 give "key  97  30".
  static std::string KeyLine(int character, int scanCode) {
    char line[40];
    std::snprintf(line, sizeof line, "key %3d %3d", character, scanCode);
    return line;
  }

  const test::ScratchDirectory scratch_{"e2e"};
  const std::string directory_ = scratch_.String();
};

TEST_F(TerminalEndToEnd, CellsColoursAndGlyphsArriveExactly) {
  auto pty = Start();
  EXPECT_EQ(pty->RowText(0), "VELKO console probe");
  EXPECT_EQ(pty->ForegroundRgb(0, 0), 0xFFFFFFu);
  EXPECT_EQ(pty->BackgroundRgb(0, 0), 0x0000AAu);
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(pty->CellText(colour, 1), "\u2588");
    EXPECT_EQ(pty->ForegroundRgb(colour, 1), kVga[colour]) << colour;
    // The colour has to come as direct RGB; the RGB comparison alone could also be met by a
    // palette entry of the same value.
    EXPECT_FALSE(pty->Foreground(colour, 1).indexed);
  }
  // A PC text attribute uses its top bit for blinking, which leaves three bits, and so eight
  // colours, for the background.
  for (int colour = 0; colour < 8; ++colour) {
    EXPECT_EQ(pty->BackgroundRgb(colour, 2), kVga[colour]) << colour;
  }
  const char* glyphs[] = {"\u263A", "\u263B", "\u2665", "\u2302", "\u2554", "\u2550",
                          "\u2557", "\u2591", "\u00EB", "\u00A0", " ",      "\u00DF"};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(pty->CellText(i, 3), glyphs[i]) << i;
  // Checking the cell to the left as well shows that blinking starts here and is not set for the
  // whole row.
  EXPECT_TRUE(pty->Blink(20, 3));
  EXPECT_FALSE(pty->Blink(19, 3));
  EXPECT_EQ(pty->ForegroundRgb(20, 3), 0xFF5555u);
  // The cursor is where the program put it, visible.
  EXPECT_EQ(pty->CursorColumn(), 0);
  EXPECT_EQ(pty->CursorRow(), 7);
  EXPECT_TRUE(pty->CursorVisible());
  // The raw mode the platform set.
  const termios now = pty->TermiosNow();
  // With these off, bytes arrive without line editing or echo, and Ctrl-C comes as the byte 0x03
  // instead of raising SIGINT. The input flags below keep CR apart from LF and let Ctrl-S and
  // Ctrl-Q through.
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(now.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(now.c_oflag & OPOST, 0u);
}

TEST_F(TerminalEndToEnd, FewerColoursUseTheNearestPaletteEntry) {
  struct Case {
    const char* term;
    int yellowIndex;  // colour 14 (0xFFFF55)
    int blueBackgroundIndex;
  };
  const Case cases[] = {{"xterm-256color", 227, 19}, {"xterm", 11, 4}};
  for (const Case& c : cases) {
    // A terminal that keeps no 24-bit colour, nor reports its palette.
    auto pty = Start({std::string("TERM=") + c.term}, {"COLORTERM"}, false);
    pty->Pump(100ms);  // the start's answers in
    EXPECT_TRUE(pty->Foreground(14, 1).indexed) << c.term;
    EXPECT_EQ(pty->Foreground(14, 1).index, c.yellowIndex) << c.term;
    EXPECT_EQ(pty->Background(1, 2).index, c.blueBackgroundIndex) << c.term;
    pty->Send("q");
    EXPECT_TRUE(pty->WaitForExit(5s));
  }
}

TEST_F(TerminalEndToEnd, KeysArriveAsThePcsPairs) {
  struct Case {
    const char* name;
    std::string bytes;
    int character, scanCode;
  };
  // Keys without a character give 0 and are told apart by the scan code alone, and the CSI and SS3
  // forms of a key must give the same pair. The two UTF-8 bytes of e diaeresis become the single
  // code page 437 byte 0x89.
  const Case cases[] = {
      {"Up CSI", "\x1b[A", 0, 72},
      {"Up SS3", "\x1bOA", 0, 72},
      {"Down", "\x1b[B", 0, 80},
      {"Left SS3", "\x1bOD", 0, 75},
      {"Right", "\x1b[C", 0, 77},
      {"Home CSI 1~", "\x1b[1~", 0, 71},
      {"End SS3 F", "\x1bOF", 0, 79},
      {"Insert", "\x1b[2~", 0, 82},
      {"Delete", "\x1b[3~", 0, 83},
      {"Shift-Tab", "\x1b[Z", 0, 15},
      {"Shift-Tab ESC TAB", "\x1b\t", 0, 15},
      {"Enter CR", "\r", 13, 28},
      {"Enter LF", "\n", 13, 28},
      {"Enter SS3 M", "\x1bOM", 13, 28},
      {"Backspace 7F", "\x7f", 8, 14},
      {"Backspace 08", "\b", 8, 14},
      {"Tab", "\t", 9, 15},
      {"Ctrl-X", "\x18", 24, 45},
      {"a", "a", 'a', 30},
      {"e diaeresis", "\xc3\xab", 0x89, 0},
      {"Escape alone", "\x1b", 27, 1},
  };
  auto pty = Start();
  for (const Case& c : cases) {
    pty->Send("z");  // a different line first, so every case shows anew
    ASSERT_TRUE(pty->WaitUntil([&] { return pty->RowText(5) == KeyLine('z', 44); }, 3s))
        << "[" << pty->RowText(5) << "] [" << KeyLine('z', 44) << "]";
    pty->Send(c.bytes);
    EXPECT_TRUE(
        pty->WaitUntil([&] { return pty->RowText(5) == KeyLine(c.character, c.scanCode); }, 3s))
        << c.name << ": " << pty->RowText(5);
  }
  // Escape and then a letter, as a person types them.
  pty->SendEscape();
  pty->Send("a");
  EXPECT_TRUE(pty->WaitUntil([&] { return pty->RowText(5) == KeyLine('a', 30); }, 3s));
  pty->SendEscape();
  // This line is also the baseline for the unknown sequence below, which must leave it standing.
  EXPECT_TRUE(pty->WaitUntil([&] { return pty->RowText(5) == KeyLine(27, 1); }, 3s));
  // An unknown sequence is swallowed whole: nothing shows for it.
  pty->Send("\x1b[99~");
  // There is no change to wait for when nothing should happen, so output is read for a fixed time
  // before the row is checked.
  pty->Pump(100ms);
  EXPECT_EQ(pty->RowText(5), KeyLine(27, 1));
}

TEST_F(TerminalEndToEnd, NormalEndRestoresTheTerminalAndKeepsThePicture) {
  auto pty = Start();
  pty->Send("q");
  const auto status = pty->WaitForExit(5s);
  // Without an exit status the result is false, so the test has to stop here before the status is
  // dereferenced.
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->signalled);
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(PtyHarness::CompareTermios(pty->TermiosBefore(), pty->TermiosNow()), "");
  EXPECT_EQ(pty->RowText(0), "VELKO console probe");
  EXPECT_EQ(pty->RowText(7), "bye");
  // Below the program's cursor (row 8, column 4), at column 1.
  EXPECT_EQ(pty->CursorRow(), 8);
  EXPECT_EQ(pty->CursorColumn(), 0);
  EXPECT_TRUE(pty->CursorVisible());
  // The show-cursor sequence is six bytes long and must be the very last output, so that nothing
  // after it can hide the cursor again.
  EXPECT_EQ(pty->Output().substr(pty->Output().size() - 6), "\x1b[?25h");
  EXPECT_EQ(pty->ErrorOutput(), "");
  // The unfinished save was not completed: neither it nor its temporary file stays.
  EXPECT_TRUE(Files().empty());
}

TEST_F(TerminalEndToEnd, EndWithACodeAndARunTimeErrorReport) {
  {
    auto pty = Start();
    pty->Send("e");
    const auto status = pty->WaitForExit(5s);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 3);
    EXPECT_EQ(pty->ErrorOutput(), "");
  }
  {
    auto pty = Start();
    pty->Send("r");
    const auto status = pty->WaitForExit(5s);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 201);
    EXPECT_EQ(pty->ErrorOutput(), "console_probe: Runtime error 201\n");
    EXPECT_EQ(PtyHarness::CompareTermios(pty->TermiosBefore(), pty->TermiosNow()), "");
  }
}

TEST_F(TerminalEndToEnd, BreakSignalsEndAWaitingProgramThroughItsBreakPath) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    auto pty = Start();
    // Without this check, the empty directory expected at the end would prove nothing, as there
    // might have been no file to remove.
    ASSERT_FALSE(Files().empty()) << "the unfinished save's temporary file";
    pty->SendSignal(signal);
    const auto status = pty->WaitForExit(5s);
    ASSERT_TRUE(status) << signal;
    // The signal must be turned into an ordinary exit with code 255, not kill the process by its
    // default action.
    EXPECT_FALSE(status->signalled) << signal;
    EXPECT_EQ(status->code, 255) << signal;
    EXPECT_EQ(pty->RowText(7), "^C") << signal;
    EXPECT_EQ(PtyHarness::CompareTermios(pty->TermiosBefore(), pty->TermiosNow()), "") << signal;
    EXPECT_TRUE(pty->CursorVisible());
    EXPECT_TRUE(Files().empty()) << signal;
  }
}

TEST_F(TerminalEndToEnd, CtrlCEndsADelayEarly) {
  auto pty = Start();
  pty->Send("d");
  // Waits until the delays are under way, so that the break meets a delay and not the wait for a
  // key.
  ASSERT_TRUE(pty->WaitUntil([&] { return pty->CellText(2, 6) == "2"; }, 3s));
  const auto sent = std::chrono::steady_clock::now();
  // ISIG is off, so this is plain input and raises no signal; the probe has to notice the byte
  // while it is delaying.
  pty->Send("\x03");
  const auto status = pty->WaitForExit(5s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 255);
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 400ms) << "the delays were not cut short";
  EXPECT_EQ(pty->RowText(7), "^C");
}

TEST_F(TerminalEndToEnd, FatalSignalRestoresTheTerminalThenEndsTheProcess) {
  for (int signal : {SIGSEGV, SIGABRT}) {
    auto pty = Start();
    pty->SendSignal(signal);
    const auto status = pty->WaitForExit(5s);
    ASSERT_TRUE(status);
    // Unlike the break signals, these must still end the process by the signal itself, so that its
    // parent sees the real cause.
    EXPECT_TRUE(status->signalled);
    EXPECT_EQ(status->signal, signal);
    EXPECT_EQ(PtyHarness::CompareTermios(pty->TermiosBefore(), pty->TermiosNow()), "");
    EXPECT_TRUE(pty->CursorVisible());
    EXPECT_EQ(pty->RowText(0), "VELKO console probe") << "the picture stays";
    EXPECT_TRUE(Files().empty()) << "the temporary file is removed";
  }
}

TEST_F(TerminalEndToEnd, TerminateHandlerRestoresTheTerminal) {
  auto pty = Start();
  pty->Send("t");
  const auto status = pty->WaitForExit(5s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->signalled);
  // The process ends as abort ends it, by SIGABRT and not with an exit code, yet with the same
  // restoration as after a signal from outside.
  EXPECT_EQ(status->signal, SIGABRT);
  EXPECT_EQ(PtyHarness::CompareTermios(pty->TermiosBefore(), pty->TermiosNow()), "");
  EXPECT_TRUE(pty->CursorVisible());
  EXPECT_TRUE(Files().empty());
}

TEST_F(TerminalEndToEnd, ATerminalThatReadsNothingNeverStopsTheProgram) {
  auto pty = Start();
  pty->Send("b");
  // Read nothing while the program draws 500 full pictures: the pty's buffer
  // fills up, and the pictures it cannot take are merged into later ones.
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(pty->WaitForText("busy done in", 5s));
  const std::string row = pty->RowText(9);
  const int milliseconds = std::atoi(row.c_str() + std::strlen("busy done in "));
  EXPECT_LT(milliseconds, 1400 * test::kEmulationSlowdown)
      << row << ": the program waited for the terminal";
  // The last picture arrives whole.
  EXPECT_TRUE(pty->WaitUntil([&] { return pty->RowText(24).substr(0, 3) == "FGH"; }, 3s))
      << pty->RowText(24);
  EXPECT_EQ(pty->ForegroundRgb(0, 24), kVga[1 + 499 % 15]);
}

TEST_F(TerminalEndToEnd, ContinuousWorkIsShownWhileItRuns) {
  auto pty = Start();
  pty->Send("w");
  // A set, because the condition may see the same row many times and only different "working" rows
  // count as separate frames.
  std::set<std::string> seen;
  pty->WaitUntil(
      [&] {
        const std::string row = pty->RowText(9);
        if (row.rfind("working", 0) == 0) seen.insert(row);
        return row == "work done";
      },
      5s);
  EXPECT_GE(seen.size(), 4u) << "frames during 300 ms of work without a pause";
}

TEST_F(TerminalEndToEnd, CompletedSaveStays) {
  auto pty = Start();
  pty->Send("c");
  // The save has to be finished before the probe is told to quit, since quitting removes an
  // unfinished one.
  ASSERT_TRUE(pty->WaitForText("saved", 3s));
  pty->Send("q");
  ASSERT_TRUE(pty->WaitForExit(5s));
  // Exact equality also rules out a temporary file left beside the finished one.
  EXPECT_EQ(Files(), std::vector<std::string>{"PROBE.VLK"});
}

TEST_F(TerminalEndToEnd, ASmallerWindowShowsThePictureWhileNothingIsOutOfSight) {
  // The probe's picture reaches column 20 of row 3 and row 7 (the cursor).
  struct Case {
    int columns, rows;
    bool notice;
  };
  const Case cases[] = {{60, 20, false}, {21, 8, false}, {20, 8, true},
                        {80, 24, false}, {40, 4, true},  {100, 30, false}};
  auto pty = Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    pty->Resize(c.columns, c.rows);
    if (c.notice) {
      EXPECT_TRUE(pty->WaitForText("Please make", 3s)) << pty->ScreenText();
      EXPECT_EQ(pty->ScreenText().find("VELKO"), std::string::npos);
    } else {
      EXPECT_TRUE(pty->WaitUntil([&] { return pty->RowText(4) == "ready"; }, 3s))
          << pty->ScreenText();
      EXPECT_EQ(pty->RowText(0), "VELKO console probe");
      EXPECT_EQ(pty->ForegroundRgb(15, 1), 0xFFFFFFu);
      EXPECT_EQ(pty->ScreenText().find("Please make"), std::string::npos);
    }
  }
  // Only the notice asks an emulator for a larger window, and only once.
  EXPECT_EQ(pty->WindowSizeRequests(), std::vector<std::string>{"80x25"});
  pty->Send("q");
  EXPECT_TRUE(pty->WaitForExit(5s));
}

// A window of full width and 22 rows: the view follows the cursor down to
// the 25th row, with the hint over its last row while a row with ink is out
// of sight; an end with rows hidden leaves them as plain text below the
// picture, and asks for no window at the end.
TEST_F(TerminalEndToEnd, AShortWindowFollowsTheCursorAndEndsWithWhatWasHiddenAsText) {
  PtyOptions options = ProbeOptions();
  options.rows = 22;
  PtyHarness pty(options);
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.RowText(4) == "ready"; }, 5s)) << pty.ScreenText();
  EXPECT_EQ(pty.RowText(0), "VELKO console probe");
  EXPECT_EQ(pty.RowText(21), "") << "everything fits: no hint";
  pty.Send("g");
  const std::string hint = "4 rows hidden: make the window 80x25";
  // The cursor on the 25th row: the view's last row is the screen's.
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.RowText(21) == hint; }, 5s)) << pty.ScreenText();
  EXPECT_EQ(pty.RowText(20), "bottom line");
  EXPECT_EQ(pty.RowText(0), "ready");
  EXPECT_EQ(pty.CursorRow(), 20);
  EXPECT_EQ(pty.CursorColumn(), 11);
  EXPECT_EQ(pty.ForegroundRgb(0, 21), 0x000000u);
  EXPECT_EQ(pty.BackgroundRgb(0, 21), 0xAAAAAAu);
  // The end: "bye" on row 8, and the screen's rows as text below.
  pty.Send("q");
  const auto status = pty.WaitForExit(5s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  const std::string& output = pty.Output();
  const size_t lastHint = output.rfind(hint);
  ASSERT_NE(lastHint, std::string::npos);
  EXPECT_NE(output.find("VELKO console probe\r\n", lastHint), std::string::npos)
      << "the screen's rows as text after the last picture";
  EXPECT_NE(output.find("\r\nbottom line\r\n", lastHint), std::string::npos);
  EXPECT_EQ(pty.RowText(pty.CursorRow() - 1), "bottom line");
  EXPECT_EQ(pty.CursorColumn(), 0);
  EXPECT_TRUE(pty.CursorVisible());
  EXPECT_EQ(PtyHarness::CompareTermios(pty.TermiosBefore(), pty.TermiosNow()), "");
  EXPECT_EQ(pty.WindowSizeRequests(), std::vector<std::string>{"80x25"});
}

// Gives the state letter of a process, "T" when stopped, or an empty string when it cannot be
// read. The name before it stands in parentheses and may itself contain one, so the search runs
// from the end: "42 (a) b) T 1" gives "T".
std::string ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? "" : text.substr(close + 2, 1);
}

TEST_F(TerminalEndToEnd, SuspendRestoresTheTerminalAndResumeRedraws) {
  // SIGTSTP from outside, and Ctrl-Z typed (raw mode turns off the
  // terminal's own signal keys, so the program acts on the byte).
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "Ctrl-Z typed" : "SIGTSTP");
    auto pty = Start();
    if (typed) {
      pty->Send("\x1a");
    } else {
      pty->SendSignal(SIGTSTP);
    }
    ASSERT_TRUE(pty->WaitUntil([&] { return ProcessState(pty->Pid()) == "T"; }, 3s));
    EXPECT_EQ(PtyHarness::CompareTermios(pty->TermiosBefore(), pty->TermiosNow()), "");
    EXPECT_TRUE(pty->CursorVisible());
    pty->SendSignal(SIGCONT);
    ASSERT_TRUE(pty->WaitUntil([&] { return (pty->TermiosNow().c_lflag & ICANON) == 0; }, 3s));
    EXPECT_TRUE(pty->WaitForText("VELKO console probe", 3s));
    pty->Send("a");
    EXPECT_TRUE(pty->WaitUntil([&] { return pty->RowText(5) == KeyLine('a', 30); }, 3s));
    pty->Send("q");
    EXPECT_TRUE(pty->WaitForExit(5s));
  }
}

TEST_F(TerminalEndToEnd, AStopTheKernelDiscardsLeavesTheProgramRawAndDrawing) {
  // As its own session leader the program's process group is orphaned: the
  // kernel discards the stop, and the program must not stay restored (echo
  // on over its picture) while it goes on running.
  PtyOptions options = ProbeOptions();
  options.ownSession = true;
  PtyHarness pty(options);
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.RowText(4) == "ready"; }, 5s)) << pty.ScreenText();
  for (const bool typed : {true, false}) {
    SCOPED_TRACE(typed ? "Ctrl-Z typed" : "SIGTSTP");
    if (typed) {
      pty.Send("\x1a");
    } else {
      pty.SendSignal(SIGTSTP);
    }
    pty.Pump(300ms);
    EXPECT_NE(ProcessState(pty.Pid()), "T");
    EXPECT_EQ(pty.TermiosNow().c_lflag & (ECHO | ICANON), 0u);
    EXPECT_EQ(pty.RowText(0), "VELKO console probe");
    pty.Send(typed ? "a" : "x");
  }
  EXPECT_TRUE(pty.WaitUntil([&] { return pty.RowText(5) == KeyLine('x', 45); }, 3s))
      << pty.ScreenText();
  pty.Send("q");
  const auto status = pty.WaitForExit(5s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
}

TEST_F(TerminalEndToEnd, CtrlZAndFgInAnInteractiveShell) {
  PtyOptions options;
  // bash's prompt and line editing go to its standard error: the terminal.
  options.argv = {"/bin/sh", "-c", "exec /bin/bash --norc --noprofile -i 2>&1"};
  options.env = {"COLORTERM=truecolor", "TERM=xterm-256color", "LC_ALL=C.UTF-8", "PS1=shell$ "};
  options.workingDirectory = directory_;
  PtyHarness pty(options);
  ASSERT_TRUE(pty.WaitForText("shell$", 5s)) << pty.ScreenText();
  pty.Send(std::string(CONSOLE_PROBE_PATH) + "\r");
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.RowText(4) == "ready"; }, 5s)) << pty.ScreenText();
  pty.Send("\x1a");
  // The shell has the terminal again, in its own mode, below the picture.
  ASSERT_TRUE(pty.WaitForText("Stopped", 5s)) << pty.ScreenText();
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.RowText(pty.CursorRow()) == "shell$"; }, 5s))
      << pty.ScreenText();
  pty.Send("fg\r");
  ASSERT_TRUE(pty.WaitUntil(
      [&] { return pty.RowText(0) == "VELKO console probe" && pty.RowText(4) == "ready"; }, 5s))
      << pty.ScreenText();
  pty.Send("a");
  EXPECT_TRUE(pty.WaitUntil([&] { return pty.RowText(5) == KeyLine('a', 30); }, 3s))
      << pty.ScreenText();
  pty.Send("q");
  ASSERT_TRUE(pty.WaitForText("bye", 5s)) << pty.ScreenText();
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.RowText(pty.CursorRow()) == "shell$"; }, 5s))
      << pty.ScreenText();
  pty.Send("exit\r");
  const auto status = pty.WaitForExit(5s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
}

TEST_F(TerminalEndToEnd, CursorShapeFollowsTheProgram) {
  auto pty = Start();
  pty->Send("h");
  EXPECT_TRUE(pty->WaitUntil([&] { return !pty->CursorVisible(); }, 3s));
  pty->Send("s");
  EXPECT_TRUE(pty->WaitUntil([&] { return pty->CursorVisible(); }, 3s));
  EXPECT_NE(pty->Output().find("\x1b[1 q"), std::string::npos);
  pty->Send("q");
  ASSERT_TRUE(pty->WaitForExit(5s));
  EXPECT_GT(pty->Output().rfind("\x1b[0 q"), pty->Output().rfind("\x1b[1 q"))
      << "shape reset at the end";
}

// The Ps of the last cursor style (CSI Ps SP q) in the output, -1 if none.
int LastCursorStyleSent(const std::string& output) {
  for (size_t at = output.rfind(" q"); at != std::string::npos && at > 0;
       at = output.rfind(" q", at - 1)) {
    size_t digits = at;
    while (digits > 0 && output[digits - 1] >= '0' && output[digits - 1] <= '9') --digits;
    if (digits >= 2 && output.compare(digits - 2, 2, "\x1b[") == 0) {
      return digits == at ? 0 : std::stoi(output.substr(digits, at - digits));
    }
  }
  return -1;
}

enum class End { kNormal, kFatalSignal, kSuspend };

// Ends the probe as asked: 'q', a fatal signal, or a stop (the probe
// stays stopped).
void EndTheProbe(PtyHarness& pty, End end) {
  switch (end) {
    case End::kNormal:
      pty.Send("q");
      ASSERT_TRUE(pty.WaitForExit(5s));
      break;
    case End::kFatalSignal:
      pty.SendSignal(SIGSEGV);
      ASSERT_TRUE(pty.WaitForExit(5s));
      break;
    case End::kSuspend:
      pty.SendSignal(SIGTSTP);
      ASSERT_TRUE(pty.WaitUntil([&] { return ProcessState(pty.Pid()) == "T"; }, 3s));
      pty.Pump(100ms);
      break;
  }
}

TEST_F(TerminalEndToEnd, EveryEndPutsTheCursorStyleBackAsTheTerminalReportedIt) {
  struct Case {
    const char* name;
    std::optional<int> styleAtStart;  // nothing: libvterm's blinking block
    bool answers;                     // the terminal answers DECRQSS
    End end;
    int running;  // the style while the program runs
    int restore;  // the Ps the end sends (-1: none)
    int after;    // the style the terminal shows then
  };
  // libvterm takes CSI 0 SP q for a blinking block, as xterm, rxvt-unicode,
  // st, alacritty, konsole, mlterm and qterminal do: a terminal that does
  // not report its style is never shaped, so it keeps its own.
  const Case cases[] = {
      {"steady block reported, normal end", 2, true, End::kNormal, 3, 2, 2},
      {"steady block reported, fatal signal", 2, true, End::kFatalSignal, 3, 2, 2},
      {"steady block reported, suspended", 2, true, End::kSuspend, 3, 2, 2},
      {"steady underline reported, normal end", 4, true, End::kNormal, 3, 4, 4},
      {"blinking block reported, which 0 gives too", std::nullopt, true, End::kNormal, 3, 0, 1},
      {"no answer, normal end", 2, false, End::kNormal, 2, -1, 2},
      {"no answer, fatal signal", 2, false, End::kFatalSignal, 2, -1, 2},
      {"no answer, suspended", 2, false, End::kSuspend, 2, -1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions options = ProbeOptions();
    options.cursorStyleAtStart = c.styleAtStart;
    options.answersCursorStyle = c.answers;
    PtyHarness pty(options);
    ASSERT_TRUE(pty.WaitUntil(
        [&] {
          return pty.RowText(4) == "ready" && pty.CursorVisible() && pty.CursorStyle() == c.running;
        },
        5s));
    pty.Pump(200ms);  // the answers read
    EXPECT_EQ(pty.CursorStyle(), c.running) << "the PC's blinking underline where it can be undone";
    ASSERT_NO_FATAL_FAILURE(EndTheProbe(pty, c.end));
    EXPECT_EQ(LastCursorStyleSent(pty.Output()), c.restore);
    EXPECT_EQ(pty.CursorStyle(), c.after);
    if (c.end == End::kSuspend) {
      pty.SendSignal(SIGCONT);
      const size_t resumed = pty.Output().size();
      ASSERT_TRUE(pty.WaitUntil(
          [&] { return pty.CursorStyle() == c.running && pty.Output().size() > resumed; }, 3s))
          << "shaped again";
      pty.Send("q");
      ASSERT_TRUE(pty.WaitForExit(5s));
      EXPECT_EQ(LastCursorStyleSent(pty.Output()), c.restore);
    }
  }
}

// xterm's own 16 colours, which it reports for the palette queries.
constexpr std::array<uint32_t, 16> kXtermPalette = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// The bytes that put xterm's palette back as it reported it.
std::string XtermPaletteRestore() {
  std::string out;
  for (int i = 0; i < 16; ++i) {
    char entry[48];
    std::snprintf(entry, sizeof entry, "\x1b]4;%d;rgb:%02x/%02x/%02x\x1b\\", i,
                  (kXtermPalette[i] >> 16) & 0xFF, (kXtermPalette[i] >> 8) & 0xFF,
                  kXtermPalette[i] & 0xFF);
    out += entry;
  }
  return out;
}

// The probe as Debian's xterm starts it (TERM=xterm and no COLORTERM: 16
// colours), in a terminal that answers the palette queries with xterm's
// colours; by default one that keeps no 24-bit colour it could report (as
// rxvt-unicode and st, which do not answer the rendition request).
PtyOptions ProbeInXtermWithItsPalette(const std::string& directory, bool answersRendition = false) {
  PtyOptions options;
  options.argv = {CONSOLE_PROBE_PATH};
  options.env = {"TERM=xterm", "LC_ALL=C.UTF-8"};
  options.unsetEnv = {"COLORTERM"};
  options.workingDirectory = directory;
  options.reportedPalette = kXtermPalette;
  options.answersRendition = answersRendition;
  return options;
}

// Whether the output sets a palette entry (OSC 4 with a colour, not a query).
bool SetsAPaletteEntry(const std::string& output, size_t from = 0) {
  for (size_t at = output.find("\x1b]4;", from); at != std::string::npos;
       at = output.find("\x1b]4;", at + 1)) {
    const size_t end = output.find_first_of("\x07\x1b", at + 1);
    if (output.substr(at, end - at).find("rgb:") != std::string::npos) return true;
  }
  return false;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(TerminalEndToEnd, WhereTheTerminalReportsItsPaletteItGetsTheVgaColours) {
  // TERM=xterm and no COLORTERM, as Debian's xterm sets them: 16 colours,
  // made exact through the palette.
  PtyHarness pty(ProbeInXtermWithItsPalette(directory_));
  ASSERT_TRUE(pty.WaitUntil(
      [&] {
        return pty.RowText(4) == "ready" &&
               pty.Output().find("\x1b]4;9;rgb:ff/55/55") != std::string::npos;
      },
      5s))
      << pty.ScreenText();
  // The queries go out before the first picture, which does not wait.
  const std::string& output = pty.Output();
  EXPECT_LT(output.find("\x1b]4;0;?\x07"), output.find("VELKO"));
  // Each PC colour number is its ANSI colour (red and blue swapped), that
  // entry set to the VGA colour: light red is entry 9 = FF5555.
  pty.Pump(200ms);
  for (int pc = 0; pc < 16; ++pc) {
    const int ansi = (pc & 0x0A) | ((pc & 1) << 2) | ((pc >> 2) & 1);
    char setting[48];
    std::snprintf(setting, sizeof setting, "\x1b]4;%d;rgb:%02x/%02x/%02x\x1b\\", ansi,
                  (kVga[pc] >> 16) & 0xFF, (kVga[pc] >> 8) & 0xFF, kVga[pc] & 0xFF);
    EXPECT_EQ(Count(pty.Output(), setting), 1u) << "PC colour " << pc;
    const CellColour shown = pty.Foreground(pc, 1);  // row 1: the colours as full blocks
    EXPECT_TRUE(shown.indexed) << "PC colour " << pc;
    EXPECT_EQ(shown.index, ansi) << "PC colour " << pc;
  }
  // A program's DAC write changes the palette entry, not the cells.
  const size_t before = pty.Output().size();
  pty.Send("v");
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.RowText(6) == "dac set"; }, 3s));
  EXPECT_NE(pty.Output().find("\x1b]4;4;rgb:ff/00/00\x1b\\", before), std::string::npos);
  EXPECT_EQ(pty.Foreground(1, 1).index, 4);
  // Suspended, the palette is as found; resumed, set again.
  pty.SendSignal(SIGTSTP);
  ASSERT_TRUE(pty.WaitUntil([&] { return ProcessState(pty.Pid()) == "T"; }, 3s));
  pty.Pump(100ms);  // what it wrote before it stopped
  EXPECT_NE(pty.Output().find(XtermPaletteRestore(), before), std::string::npos);
  const size_t suspended = pty.Output().size();
  pty.SendSignal(SIGCONT);
  ASSERT_TRUE(pty.WaitUntil(
      [&] { return pty.Output().find("\x1b]4;9;rgb:ff/55/55", suspended) != std::string::npos; },
      3s));
  // The end puts it back, last.
  pty.Send("q");
  ASSERT_TRUE(pty.WaitForExit(5s));
  const std::string restore = XtermPaletteRestore();
  EXPECT_NE(pty.Output().find(restore, suspended), std::string::npos);
  EXPECT_EQ(pty.Output().find("\x1b]4;", pty.Output().rfind(restore) + restore.size()),
            std::string::npos);
}

TEST_F(TerminalEndToEnd, ATerminalThatKeeps24BitColourGetsItAndItsPaletteStaysUntouched) {
  // As xterm: TERM=xterm, no COLORTERM, the palette reported, and the
  // probe's colour reported back by the rendition request (libvterm's own
  // answer).
  PtyHarness pty(ProbeInXtermWithItsPalette(directory_, true));
  ASSERT_TRUE(pty.WaitUntil(
      [&] { return pty.RowText(4) == "ready" && !pty.Foreground(12, 1).indexed; }, 5s))
      << pty.ScreenText();
  const std::string& output = pty.Output();
  EXPECT_LT(output.find("\x1bP$qm"), output.find("VELKO"));  // the first picture does not wait
  pty.Pump(200ms);
  for (int pc = 0; pc < 16; ++pc) {
    const CellColour shown = pty.Foreground(pc, 1);
    EXPECT_FALSE(shown.indexed) << "PC colour " << pc;
    EXPECT_EQ(shown.rgb, kVga[pc]) << "PC colour " << pc;
  }
  // A fade repaints cells; the palette is never written, so a lost
  // connection leaves it as it was.
  pty.Send("v");
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.RowText(6) == "dac set"; }, 3s));
  EXPECT_TRUE(pty.WaitUntil([&] { return pty.ForegroundRgb(1, 1) == 0xFF0000u; }, 3s));
  pty.Send("q");
  ASSERT_TRUE(pty.WaitForExit(5s));
  EXPECT_FALSE(SetsAPaletteEntry(pty.Output()));
}

TEST_F(TerminalEndToEnd, APaletteThatIgnoresWritesIsLeftForTheNearestColours) {
  // As zutty and pterm: the palette reported, its writes ignored. Under
  // TERM=xterm-256color the cells fall back to the nearest of 256 colours,
  // and the palette is put back in case a write took after all.
  PtyOptions options = ProbeInXtermWithItsPalette(directory_);
  options.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
  options.paletteTakesWrites = false;
  PtyHarness pty(options);
  ASSERT_TRUE(pty.WaitUntil(
      [&] {
        return pty.RowText(4) == "ready" && pty.Foreground(14, 1).index == 227 &&
               pty.Output().find(XtermPaletteRestore()) != std::string::npos;
      },
      5s))
      << pty.ScreenText();
  // The check asked one entry again: the first set to another colour than
  // found (ANSI red, PC colour 4: AA0000 where xterm has CD0000).
  EXPECT_NE(pty.Output().find("\x1b]4;1;?\x07\x1b[c"), std::string::npos);
  const size_t fellBack = pty.Output().find(XtermPaletteRestore()) + XtermPaletteRestore().size();
  pty.Send("v");
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.RowText(6) == "dac set"; }, 3s));
  pty.Send("q");
  ASSERT_TRUE(pty.WaitForExit(5s));
  EXPECT_FALSE(SetsAPaletteEntry(pty.Output(), fellBack));
}

TEST_F(TerminalEndToEnd, AFatalSignalPutsThePaletteBack) {
  PtyHarness pty(ProbeInXtermWithItsPalette(directory_));
  ASSERT_TRUE(pty.WaitUntil(
      [&] { return pty.Output().find("\x1b]4;9;rgb:ff/55/55") != std::string::npos; }, 5s));
  pty.SendSignal(SIGSEGV);
  const auto status = pty.WaitForExit(5s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->signalled);
  EXPECT_NE(pty.Output().find(XtermPaletteRestore()), std::string::npos);
}

TEST_F(TerminalEndToEnd, WithoutPaletteAnswersTheColoursStayTheTerminalsOwn) {
  // libvterm answers the device attributes but not the palette queries.
  auto pty = Start({"TERM=xterm"}, {"COLORTERM"});
  pty->Pump(200ms);
  EXPECT_EQ(pty->Output().find("\x1b]4;0;rgb"), std::string::npos);
  EXPECT_FALSE(pty->Foreground(12, 1).isDefault);
  pty->Send("q");
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(pty->WaitForExit(5s));
  // The device attributes said that no answer was still coming: the end
  // does not wait for one.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 250ms);
}

TEST(TerminalWithoutTty, OneLineOnStandardErrorAndExitCodeOne) {
  const DetachedRun run = RunWithoutTerminal({CONSOLE_PROBE_PATH}, 5s);
  ASSERT_TRUE(run.status);
  EXPECT_FALSE(run.status->signalled);
  EXPECT_EQ(run.status->code, 1);
  // Needed for the next check: with empty output size() - 1 wraps to npos, which find also
  // returns, and the two would compare equal.
  ASSERT_FALSE(run.errorOutput.empty());
  EXPECT_EQ(run.errorOutput.find('\n'), run.errorOutput.size() - 1) << run.errorOutput;
  EXPECT_NE(run.errorOutput.find("terminal"), std::string::npos);
  EXPECT_EQ(run.standardOutput, "");
}

}  // namespace
}  // namespace velko::e2e
