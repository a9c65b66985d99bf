// The real appgen binary in a pseudo-terminal, read back through libvterm: an
// applicant fills in the forms and saves, and another breaks off in the menu.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/failing_save_directory.h"
#include "tests/support/pty_harness.h"
#include "tests/support/scratch_directory.h"

namespace velko::e2e {
namespace {

namespace fs = std::filesystem;

// Drives the real program with raw key bytes and judges it by what reaches the emulated screen, by
// how it exits and by what it leaves on disk. Both tests share one path to the role menu, then
// part: one fills in a form and saves, the other sends Ctrl-C. Keys go out in bursts without
// checks between them, so a text that marks the next screen is awaited before the next burst. The
// number and order of keys therefore has to match the forms exactly.
constexpr Milliseconds kScreenTimeout{5000};
constexpr const char* kUp = "\x1b[A";
constexpr const char* kDown = "\x1b[B";
constexpr const char* kRight = "\x1b[C";

class AppgenInTerminal : public ::testing::Test {
 protected:
  PtyOptions Options() const {
    PtyOptions options;
    options.argv = {VELKO_APPGEN_PATH};
    options.env = {"TERM=xterm-256color", "LANG=C.UTF-8"};
    options.workingDirectory = directory_;
    return options;
  }

  // Sends the keys of one field and its Enter.
  static void Field(PtyHarness& pty, const std::string& text) { pty.Send(text + "\r"); }
  static void Enters(PtyHarness& pty, int count) {
    for (int i = 0; i < count; ++i) pty.Send("\r");
  }

  // From the start to the role menu, with a handle and one affiliation.
  static void ThroughTheFirstForms(PtyHarness& pty, const std::string& handle) {
    // The tagline is on the bottom row while the title waits for a key.
    ASSERT_TRUE(pty.WaitUntil([&] { return !pty.RowText(24).empty(); }, kScreenTimeout));
    pty.Send("x");
    ASSERT_TRUE(pty.WaitForText("Real Name", kScreenTimeout)) << pty.ScreenText();
    Field(pty, handle);
    Field(pty, "Ann Smith");
    // Handle, name and seven bare Enters make nine inputs. With one too few the program would stay
    // on this form and the wait below would time out.
    Enters(pty, 7);
    ASSERT_TRUE(pty.WaitForText("ACiD", kScreenTimeout)) << pty.ScreenText();
    Field(pty, "old crew");
    Enters(pty, 8);
    ASSERT_TRUE(pty.WaitForText("Quit And Save", kScreenTimeout)) << pty.ScreenText();
  }

  // The program's last words on the top row, its normal exit (code 0, no
  // signal), and the terminal's modes as they were before it started.
  static void ExpectEndedWith(PtyHarness& pty, const std::string& words) {
    ASSERT_TRUE(pty.WaitForText(words, kScreenTimeout)) << pty.ScreenText();
    const std::optional<ExitStatus> status = pty.WaitForExit(kScreenTimeout);
    ASSERT_TRUE(status.has_value());
    EXPECT_FALSE(status->signalled);
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(pty.RowText(0), words);
    EXPECT_EQ(PtyHarness::CompareTermios(pty.TermiosBefore(), pty.TermiosNow()), "");
  }

  // Binary mode keeps the carriage returns that the test checks. A file that can't be opened gives
  // an empty string, which then fails the line count.
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(fs::path(directory_) / name, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
  bool DirectoryEmpty() const { return fs::is_empty(directory_); }

  const test::ScratchDirectory scratch_{"appgen-e2e"};
  const std::string directory_ = scratch_.String();
};

TEST_F(AppgenInTerminal, AnApplicantFillsInTheFormsAndSaves) {
  PtyHarness pty(Options());
  ThroughTheFirstForms(pty, "Nyx");
  pty.Send(kDown);  // past the site
  pty.Send(kUp);
  pty.Send(kDown);
  pty.Send("\r");  // the artist
  ASSERT_TRUE(pty.WaitForText("# Per Month", kScreenTimeout)) << pty.ScreenText();
  Field(pty, "Paint Program");
  Field(pty, "5 years");
  Field(pty, "3");
  Field(pty, "9");
  pty.Send("\r");                        // ANSi stays Yes
  pty.Send(std::string(kRight) + "\r");  // VGA: No
  pty.Send("\r");                        // RIP stays Yes
  Field(pty, "Love ANSI");
  Field(pty, "");
  ASSERT_TRUE(pty.WaitForText("Quit And Save", kScreenTimeout)) << pty.ScreenText();
  for (int i = 0; i < 5; ++i) pty.Send(kDown);
  pty.Send("\r");

  ASSERT_NO_FATAL_FAILURE(ExpectEndedWith(pty, "Application Saved!"));

  const std::string file = ReadFile("Nyx.VLK");
  std::istringstream lines(file);
  std::vector<std::string> read;
  for (std::string line; std::getline(lines, line);) read.push_back(line);
  ASSERT_EQ(read.size(), 71u) << file;
  EXPECT_EQ(read[0], "VELKO Applcation\r");
  EXPECT_EQ(read[2], "Handle: Nyx\r");
  EXPECT_EQ(read[3], "Real Name: Ann Smith\r");
  EXPECT_EQ(read[12], "iCE: old crew\r");
  EXPECT_EQ(read[22], "Program: Paint Program\r");
  EXPECT_EQ(read[23], "Experience: 5 years\r");
  EXPECT_EQ(read[24], "Number Per Month: 3\r");
  EXPECT_EQ(read[25], "Rating: 9\r");
  EXPECT_EQ(read[26], "RiP: Yes\r");
  EXPECT_EQ(read[27], "ANSi: Yes\r");
  EXPECT_EQ(read[28], "VGA: No\r");
  EXPECT_EQ(read[29], "Comments: Love ANSI\r");
  EXPECT_EQ(read[30], "\r");
  EXPECT_EQ(read[45], "Graphics: Yes\r");
  EXPECT_EQ(read[70], "\r");
  EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
}

// The final bytes of the CSI sequences in the output.
std::set<char> CsiFinals(const std::string& output) {
  std::set<char> finals;
  for (size_t at = output.find("\x1b["); at != std::string::npos;
       at = output.find("\x1b[", at + 1)) {
    size_t end = at + 2;
    while (end < output.size() && output[end] >= 0x20 && output[end] < 0x40) ++end;
    if (end < output.size()) finals.insert(output[end]);
  }
  return finals;
}

TEST_F(AppgenInTerminal, NoSequenceIsSentThatTerminfoLacks) {
  // Typing in the middle of a field moves the rest of it: where terminfo
  // has ICH (xterm) the terminal shifts the row; a vt100 has no ICH, DCH,
  // ECH nor CHA, and gets the cells written instead.
  struct Case {
    const char* term;
    bool insertsCharacters;
  };
  for (const Case& c : {Case{"xterm-256color", true}, Case{"vt100", false}}) {
    SCOPED_TRACE(c.term);
    PtyOptions options = Options();
    options.env = {std::string("TERM=") + c.term, "LANG=C.UTF-8"};
    options.unsetEnv = {"COLORTERM"};
    PtyHarness pty(options);
    ASSERT_TRUE(pty.WaitUntil([&] { return !pty.RowText(24).empty(); }, kScreenTimeout));
    pty.Send("x");
    ASSERT_TRUE(pty.WaitForText("Real Name", kScreenTimeout)) << pty.ScreenText();
    Field(pty, "Nyx");
    pty.Send("Ann Smith Jones");
    for (int i = 0; i < 11; ++i) pty.Send(keys::kLeft);
    ASSERT_TRUE(pty.WaitUntil([&] { return pty.CursorColumn() == 27; }, kScreenTimeout))
        << pty.CursorColumn();
    // One edit a picture: each moves the rest of the field by one cell.
    pty.Send("x");
    ASSERT_TRUE(pty.WaitForText("Ann xSmith Jones", kScreenTimeout)) << pty.ScreenText();
    pty.Send(keys::kDelete);
    ASSERT_TRUE(pty.WaitForText("Ann xmith Jones", kScreenTimeout)) << pty.ScreenText();
    const std::set<char> finals = CsiFinals(pty.Output());
    EXPECT_EQ(finals.count('@') == 1, c.insertsCharacters);
    if (!c.insertsCharacters) {
      for (const char final : {'@', 'P', 'X', 'G'}) EXPECT_EQ(finals.count(final), 0u) << final;
    }
    pty.Send(keys::kCtrlC);
    ASSERT_TRUE(pty.WaitForExit(kScreenTimeout));
  }
}

// A save that fails (the disk full, the directory turned read-only while the
// program runs) keeps the screen and exit code of an abort and, once the
// terminal is put back, says on standard error what was not saved and why.
TEST_F(AppgenInTerminal, AFailedSaveSaysWhatWasNotSavedAndWhy) {
  std::string skipped;
  for (const test::SaveFault fault : {test::SaveFault::kFull, test::SaveFault::kReadOnly}) {
    const std::string trigger = scratch_.String() + "-trigger";
    const test::FailingSaveRun run =
        test::WithFailingSaveDirectory(fault, directory_, trigger, {VELKO_APPGEN_PATH});
    SCOPED_TRACE(run.reason);
    if (!run.skip.empty()) {
      skipped = run.skip;
      continue;
    }
    PtyOptions options = Options();
    options.argv = run.argv;
    PtyHarness pty(options);
    ThroughTheFirstForms(pty, "Nyx");
    if (HasFatalFailure()) return;
    std::ofstream{trigger}.flush();
    pty.Pump(Milliseconds(300));  // the change made
    for (int i = 0; i < 5; ++i) pty.Send(kDown);
    pty.Send("\r");
    ExpectEndedWith(pty, "Program Aborted...");
    fs::remove(trigger);
    EXPECT_EQ(pty.ErrorOutput(), "appgen: Nyx.VLK was not saved: " + run.reason + "\n");
  }
}

TEST_F(AppgenInTerminal, CtrlCInTheMenuAbortsAndSavesNothing) {
  PtyHarness pty(Options());
  ThroughTheFirstForms(pty, "Nyx");
  pty.Send("\x03");
  ASSERT_NO_FATAL_FAILURE(ExpectEndedWith(pty, "Program Aborted..."));
  EXPECT_TRUE(DirectoryEmpty());
}

// In the 80x24 window most emulators open with, appgen (whose title uses
// the 25th row) shows what fits and asks once for a row more. An emulator
// that allows it (here the test, which resizes the pty as xterm resizes its
// window) gives it, and gets its size back at the end.
TEST_F(AppgenInTerminal, InAnEightyByTwentyFourWindowItAsksForTheRowItNeeds) {
  PtyOptions options = Options();
  options.rows = 24;
  PtyHarness pty(options);
  ASSERT_TRUE(pty.WaitForText("2 rows hidden: make the window 80x25", kScreenTimeout))
      << pty.ScreenText();
  ASSERT_TRUE(pty.WaitUntil([&] { return !pty.WindowSizeRequests().empty(); }, kScreenTimeout));
  EXPECT_EQ(pty.WindowSizeRequests()[0], "80x25");
  pty.Resize(80, 25);
  ThroughTheFirstForms(pty, "Nyx");
  for (int i = 0; i < 6; ++i) pty.Send(kDown);  // to "Quit And Save"
  pty.Send("\r");
  ASSERT_NO_FATAL_FAILURE(ExpectEndedWith(pty, "Application Saved!"));
  EXPECT_EQ(pty.CursorRow(), 1);
  const std::string& output = pty.Output();
  EXPECT_EQ(pty.WindowSizeRequests(), (std::vector<std::string>{"80x25", "80x24"}))
      << "the window's size given back";
  // Given back before the last picture, which is drawn in the window's own
  // size (emulators that shrink a window drop rows from its top).
  EXPECT_LT(output.rfind("\x1b[8;24;80t"), output.rfind("Application Saved!"));
  const std::string file = ReadFile("Nyx.VLK");
  const std::string start = "VELKO Applcation\r\n\r\nHandle: Nyx\r\n";
  EXPECT_EQ(file.substr(0, start.size()), start);
}

// tmux's default pane (80x23) and an 80x24 window whose emulator refuses to
// grow: every screen is usable. The title shows its logo with a hint over
// the last row for what is hidden; the forms fit, so no hint; each field
// typed into is in sight; the end is drawn as in a full window.
class AppgenInAShortWindow : public AppgenInTerminal, public ::testing::WithParamInterface<int> {
 protected:
  // Types into the field at the cursor and moves on with Enter: the field
  // is in sight (the cursor shows on a row of the window, one it was not
  // on before the last Enter) and shows what was typed (a state takes only
  // the letter, a number only the digit), or its Yes/No.
  void TypeIntoTheField(PtyHarness& pty, const std::string& text) {
    ASSERT_TRUE(pty.WaitUntil(
        [&] { return pty.CursorVisible() && pty.CursorRow() != lastFieldRow_; }, kScreenTimeout))
        << pty.ScreenText();
    const int row = pty.CursorRow();
    EXPECT_LT(row, GetParam()) << pty.ScreenText();
    pty.Send(text);
    EXPECT_TRUE(pty.WaitUntil(
        [&] {
          // The cells before the cursor, as many as were typed.
          std::string typed;
          for (int column = pty.CursorColumn() - static_cast<int>(text.size());
               column < pty.CursorColumn(); ++column) {
            typed += column >= 0 ? pty.CellText(column, row) : "";
          }
          return pty.CursorRow() == row &&
                 (typed == text || typed.ends_with("A") || typed.ends_with("1") ||
                  pty.RowText(row).find("Yes/No") != std::string::npos);
        },
        kScreenTimeout))
        << pty.ScreenText();
    lastFieldRow_ = row;
    pty.Send("\r");
  }
  int lastFieldRow_ = -1;
};

TEST_P(AppgenInAShortWindow, EveryScreenIsUsableAndTheEndIsRight) {
  const int rows = GetParam();
  PtyOptions options = Options();
  options.rows = rows;
  PtyHarness pty(options);
  const std::string hint = std::to_string(25 - (rows - 1)) + " rows hidden: make the window 80x25";
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.RowText(rows - 1) == hint; }, kScreenTimeout))
      << pty.ScreenText();
  EXPECT_EQ(pty.RowText(0).rfind("▓▄▄▄▄▄▄▄▄▄▄▄▄▓ ▓▄▄▄", 0), 0u) << pty.ScreenText();
  EXPECT_NE(pty.RowText(11).find("ArtisanS, CoderS And CourierS"), std::string::npos);
  EXPECT_EQ(pty.Output().find("Please make"), std::string::npos);

  pty.Send("x");
  // The form fits: once its picture is whole, no hint is left.
  ASSERT_TRUE(pty.WaitUntil(
      [&] {
        const std::string screen = pty.ScreenText();
        return screen.find("Real Name") != std::string::npos &&
               screen.find("hidden") == std::string::npos;
      },
      kScreenTimeout))
      << pty.ScreenText();
  TypeIntoTheField(pty, "Nyx");
  for (int field = 1; field < 9; ++field) TypeIntoTheField(pty, "A1");
  ASSERT_TRUE(pty.WaitForText("ACiD", kScreenTimeout)) << pty.ScreenText();
  for (int field = 0; field < 9; ++field) TypeIntoTheField(pty, "A1");
  ASSERT_TRUE(pty.WaitForText("Quit And Save", kScreenTimeout)) << pty.ScreenText();
  lastFieldRow_ = -1;
  // Each role's form in turn, every field typed into.
  for (int role = 0; role < 5; ++role) {
    for (int i = 0; i < role; ++i) pty.Send(kDown);
    pty.Send("\r");
    ASSERT_TRUE(
        pty.WaitUntil([&] { return pty.ScreenText().find("Quit And Save") == std::string::npos; },
                      kScreenTimeout));
    for (int field = 0; field < 9; ++field) TypeIntoTheField(pty, "A1");
    ASSERT_TRUE(pty.WaitForText("Quit And Save", kScreenTimeout)) << pty.ScreenText();
    EXPECT_EQ(pty.ScreenText().find("hidden"), std::string::npos) << "the menu fits";
    lastFieldRow_ = -1;
  }
  for (int i = 0; i < 5; ++i) pty.Send(kDown);
  pty.Send("\r");
  ASSERT_NO_FATAL_FAILURE(ExpectEndedWith(pty, "Application Saved!"));
  for (int row = 1; row < rows; ++row) EXPECT_EQ(pty.RowText(row), "") << "row " << row;
  EXPECT_EQ(pty.CursorRow(), 1);
  EXPECT_EQ(pty.CursorColumn(), 0);
  EXPECT_TRUE(pty.CursorVisible());
  EXPECT_EQ(pty.WindowSizeRequests(), std::vector<std::string>{"80x25"})
      << "asked once; a window that was not resized stays";
  const std::string file = ReadFile("Nyx.VLK");
  EXPECT_NE(file.find("Handle: Nyx\r\nReal Name: A1\r\n"), std::string::npos) << file;
}

INSTANTIATE_TEST_SUITE_P(WindowRows, AppgenInAShortWindow, ::testing::Values(23, 24));

TEST_F(AppgenInTerminal, AnEndBehindTheNoticeIsPrintedBelowIt) {
  PtyOptions options = Options();
  options.columns = 12;
  options.rows = 6;
  PtyHarness pty(options);
  ASSERT_TRUE(pty.WaitForText("Please make", kScreenTimeout)) << pty.ScreenText();
  pty.Pump(Milliseconds(300));
  pty.Send("\x03");
  const std::optional<ExitStatus> status = pty.WaitForExit(kScreenTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
  // "Program Aborted..." does not fit 12 columns, so the notice stays and
  // the outcome follows it as plain text, which the terminal wraps.
  const std::string& output = pty.Output();
  const size_t notice = output.rfind("Please make ");
  ASSERT_NE(notice, std::string::npos);
  EXPECT_NE(output.find("\r\nProgram Aborted...\r\n", notice), std::string::npos) << output;
  EXPECT_EQ(pty.RowText(1), "Program Abor");
  EXPECT_EQ(pty.RowText(2), "ted...");
  EXPECT_EQ(pty.CursorRow(), 3);
  EXPECT_EQ(pty.CursorColumn(), 0);
  EXPECT_TRUE(pty.CursorVisible());
  EXPECT_EQ(PtyHarness::CompareTermios(pty.TermiosBefore(), pty.TermiosNow()), "");
}

}  // namespace
}  // namespace velko::e2e
