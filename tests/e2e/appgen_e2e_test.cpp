// The real appgen binary in a pseudo-terminal, read back through libvterm: an
// applicant fills in the forms and saves, and another breaks off in the menu.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pty_harness.h"
#include "tests/support/scratch_directory.h"

namespace velko::e2e {
namespace {

namespace fs = std::filesystem;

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
    Enters(pty, 7);
    ASSERT_TRUE(pty.WaitForText("ACiD", kScreenTimeout)) << pty.ScreenText();
    Field(pty, "old crew");
    Enters(pty, 8);
    ASSERT_TRUE(pty.WaitForText("Quit And Save", kScreenTimeout)) << pty.ScreenText();
  }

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

  ASSERT_TRUE(pty.WaitForText("Application Saved!", kScreenTimeout)) << pty.ScreenText();
  const std::optional<ExitStatus> status = pty.WaitForExit(kScreenTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->signalled);
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(pty.RowText(0), "Application Saved!");
  EXPECT_EQ(PtyHarness::CompareTermios(pty.TermiosBefore(), pty.TermiosNow()), "");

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

TEST_F(AppgenInTerminal, CtrlCInTheMenuAbortsAndSavesNothing) {
  PtyHarness pty(Options());
  ThroughTheFirstForms(pty, "Nyx");
  pty.Send("\x03");
  ASSERT_TRUE(pty.WaitForText("Program Aborted...", kScreenTimeout)) << pty.ScreenText();
  const std::optional<ExitStatus> status = pty.WaitForExit(kScreenTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->signalled);
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(pty.RowText(0), "Program Aborted...");
  EXPECT_EQ(PtyHarness::CompareTermios(pty.TermiosBefore(), pty.TermiosNow()), "");
  EXPECT_TRUE(DirectoryEmpty());
}

// In the 80x24 window most emulators open with, appgen (whose pictures use
// the 25th row) asks for a row more. An emulator that allows it (here the
// test, which resizes the pty as xterm resizes its window) gives it, and
// gets its size back at the end; one that does not keeps the notice, and the
// end shows all the same.
TEST_F(AppgenInTerminal, InAnEightyByTwentyFourWindowItAsksForTheRowItNeeds) {
  for (const bool granted : {true, false}) {
    SCOPED_TRACE(granted ? "the emulator resizes" : "the emulator ignores the request");
    std::error_code ignored;
    fs::remove(fs::path(directory_) / "Nyx.VLK", ignored);
    PtyOptions options = Options();
    options.rows = 24;
    PtyHarness pty(options);
    ASSERT_TRUE(
        pty.WaitForText("Please make the terminal at least 80x25 (now 80x24)", kScreenTimeout))
        << pty.ScreenText();
    ASSERT_TRUE(pty.WaitUntil([&] { return !pty.WindowSizeRequests().empty(); }, kScreenTimeout));
    EXPECT_EQ(pty.WindowSizeRequests()[0], "80x25");
    if (granted) {
      pty.Resize(80, 25);
      ThroughTheFirstForms(pty, "Nyx");
    } else {
      // The forms typed blind, behind the notice; the menu leaves the 25th
      // row blank, so it shows.
      pty.Pump(Milliseconds(300));
      pty.Send("x");
      Field(pty, "Nyx");
      Enters(pty, 8);
      Field(pty, "old crew");
      Enters(pty, 8);
      ASSERT_TRUE(pty.WaitForText("Quit And Save", kScreenTimeout)) << pty.ScreenText();
      EXPECT_EQ(pty.ScreenText().find("Please make"), std::string::npos) << pty.ScreenText();
    }
    for (int i = 0; i < 6; ++i) pty.Send(kDown);  // to "Quit And Save"
    pty.Send("\r");
    ASSERT_TRUE(pty.WaitForText("Application Saved!", kScreenTimeout)) << pty.ScreenText();
    const std::optional<ExitStatus> status = pty.WaitForExit(kScreenTimeout);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(pty.RowText(0), "Application Saved!");
    EXPECT_EQ(pty.CursorRow(), 1);
    EXPECT_EQ(PtyHarness::CompareTermios(pty.TermiosBefore(), pty.TermiosNow()), "");
    const std::string& output = pty.Output();
    if (granted) {
      EXPECT_EQ(pty.WindowSizeRequests(), (std::vector<std::string>{"80x25", "80x24"}))
          << "the window's size given back";
      // Given back before the last picture, which is drawn in the window's
      // own size (emulators that shrink a window drop rows from its top).
      EXPECT_LT(output.rfind("\x1b[8;24;80t"), output.rfind("Application Saved!"));
    } else {
      EXPECT_EQ(pty.WindowSizeRequests(), std::vector<std::string>{"80x25"})
          << "a window that was not resized stays";
    }
    const std::string file = ReadFile("Nyx.VLK");
    const std::string start = "VELKO Applcation\r\n\r\nHandle: Nyx\r\n";
    EXPECT_EQ(file.substr(0, start.size()), start);
  }
}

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
