// The real loader in a pseudo-terminal, read through libvterm: it plays to
// its end by itself and leaves the two closing lines in their colours. One
// run only: the intro takes about 27.5 s of real time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/pty_harness.h"

namespace velko::e2e {
namespace {

// The VGA's default colours 9 (light blue) and 15 (white), 6-bit DAC values
// widened to 8 bits, and black.
constexpr uint32_t kLightBlue = 0x5555FF;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// In the 80x25 of the PC, in the 80x24 that most emulators open with (the
// intro draws nothing below its 24th row, so it plays there whole) and in
// tmux's default 80x23 pane, which shows what fits.
class LoaderEndToEnd : public ::testing::TestWithParam<int> {};

TEST_P(LoaderEndToEnd, PlaysToItsEndAndLeavesTheClosingLinesInTheirColours) {
  PtyOptions options;
  options.argv = {LOADER_PATH};
  options.env = {"COLORTERM=truecolor", "TERM=xterm-256color"};
  options.rows = GetParam();
  PtyHarness pty(options);

  // The picture builds up first: the group name is on row 2 within seconds.
  EXPECT_TRUE(pty.WaitForText("VELKO", Milliseconds(10000)));

  const auto status = pty.WaitForExit(Milliseconds(90000));
  ASSERT_TRUE(status.has_value()) << "the intro did not end";
  EXPECT_FALSE(status->signalled);
  EXPECT_EQ(status->code, 0);

  const std::string line1 = " This Lame Loader Programmed In a Flash For Pure SPEED!";
  const std::string line2 = " By Quo of VELKO";
  EXPECT_EQ(pty.RowText(0), std::string(11, ' ') + line1);
  EXPECT_EQ(pty.RowText(1), std::string(27, ' ') + line2);
  for (int row = 2; row < options.rows; ++row) EXPECT_EQ(pty.RowText(row), "") << "row " << row;
  for (int column = 11; column < 11 + int(line1.size()); ++column) {
    if (line1[column - 11] == ' ') continue;
    EXPECT_EQ(pty.ForegroundRgb(column, 0), kLightBlue) << "column " << column;
    EXPECT_EQ(pty.BackgroundRgb(column, 0), kBlack) << "column " << column;
  }
  for (int column = 27; column < 27 + int(line2.size()); ++column) {
    if (line2[column - 27] == ' ') continue;
    EXPECT_EQ(pty.ForegroundRgb(column, 1), kWhite) << "column " << column;
    EXPECT_EQ(pty.BackgroundRgb(column, 1), kBlack) << "column " << column;
  }
  // The shell's prompt comes at the start of the row below the lines.
  EXPECT_EQ(pty.CursorRow(), 2);
  EXPECT_EQ(pty.CursorColumn(), 0);
  EXPECT_TRUE(pty.CursorVisible());
  EXPECT_EQ(PtyHarness::CompareTermios(pty.TermiosBefore(), pty.TermiosNow()), "");
  // Never a notice about the size, nor a request for a larger window.
  EXPECT_EQ(pty.Output().find("Please make"), std::string::npos);
  EXPECT_TRUE(pty.WindowSizeRequests().empty());
}

INSTANTIATE_TEST_SUITE_P(WindowRows, LoaderEndToEnd, ::testing::Values(25, 24, 23),
                         [](const auto& info) { return "Rows" + std::to_string(info.param); });

TEST(LoaderInTerminal, CtrlCStopsTheIntroAtOnceWithCode255AndTheTerminalRestored) {
  PtyOptions options;
  options.argv = {LOADER_PATH};
  PtyHarness pty(options);
  ASSERT_TRUE(pty.WaitForText("VELKO", Milliseconds(10000)));
  const auto sent = std::chrono::steady_clock::now();
  pty.Send("\x03");
  const auto status = pty.WaitForExit(Milliseconds(5000));
  ASSERT_TRUE(status.has_value()) << "Ctrl-C did not stop the intro";
  EXPECT_LT(std::chrono::steady_clock::now() - sent, Milliseconds(1000));
  EXPECT_FALSE(status->signalled);
  EXPECT_EQ(status->code, 255);
  EXPECT_TRUE(pty.CursorVisible());
  EXPECT_EQ(PtyHarness::CompareTermios(pty.TermiosBefore(), pty.TermiosNow()), "");
}

}  // namespace
}  // namespace velko::e2e
