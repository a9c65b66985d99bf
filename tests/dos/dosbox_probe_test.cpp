// The DOS build and its DOSBox harness on a small console program: keys from
// the feeder reach the program through the BIOS, text reaches video memory,
// a snapshot shows the screen at its marker, the exit code comes back, and a
// Ctrl-Break in the script ends the program the way the console does it.
// And the virtual-8086 monitor that APPGEN's checks run under stops what a
// memory manager stops: a program that needs flat real mode.
#include <gtest/gtest.h>

#include "tests/dos/dosbox_harness.h"

namespace velko {
namespace {

const std::filesystem::path kProbe = std::filesystem::path(VELKO_DOS_OUTPUT_DIR) / "PROBE.COM";

std::string Row(const dosbox::Screen& screen, int row) {
  std::string text = dosbox::ScreenText(screen).substr(static_cast<size_t>(row) * 81, 80);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

class DosBoxProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto reason = dosbox::Unavailable(kProbe)) GTEST_SKIP() << *reason;
  }
};

TEST_F(DosBoxProbe, KeysScreensAndExitCodeCrossTheHarness) {
  dosbox::Request request{kProbe, {}};
  dosbox::TypeText(request.keys, "ab");
  request.keys.push_back(dosbox::Snapshot());
  request.keys.push_back(dosbox::Extended(72));
  dosbox::TypeText(request.keys, "\r");
  const dosbox::Result result = dosbox::Run(request);
  ASSERT_EQ(result.failure, "");
  const dosbox::RemoveOnSuccess cleanup{result.directory};
  ASSERT_EQ(result.snapshots.size(), 1u);
  EXPECT_EQ(Row(result.snapshots[0], 0), "VELKO console probe");
  EXPECT_EQ(Row(result.snapshots[0], 2), "ab");
  EXPECT_EQ(Row(result.finalScreen, 2), "ab[72]");
  EXPECT_EQ(Row(result.finalScreen, 3), "done");
  // Yellow on blue, as written.
  EXPECT_EQ(result.finalScreen[1], 0x1E);
  EXPECT_EQ(result.exitCode, 4);  // a, b, the extended key, Enter
  EXPECT_EQ(result.programsEnded, 1);
  EXPECT_EQ(result.changedVectors, 0) << "a hooked vector was not given back";
  EXPECT_EQ(result.scriptWordsLeft, 0);
  // The busy wait on the PIT takes what it was asked for, and meanwhile the
  // program's own timer handler sees the 18.2 ticks a second and passes them
  // on (the BIOS tick count, which the clock reads, goes on counting).
  const std::string delay = Row(result.finalScreen, 1);
  ASSERT_EQ(delay.rfind("delay 250 ms took ms: ", 0), 0u) << delay;
  const int took = std::stoi(delay.substr(22));
  EXPECT_GE(took, 249);
  EXPECT_LE(took, 252);
  const size_t ticksAt = delay.find(" ticks: ");
  ASSERT_NE(ticksAt, std::string::npos) << delay;
  const int ticks = std::stoi(delay.substr(ticksAt + 8));
  EXPECT_GE(ticks, 4);
  EXPECT_LE(ticks, 5);
}

TEST_F(DosBoxProbe, CtrlBreakEndsAtTheNextKeyReadWithCode255) {
  dosbox::Request request{kProbe, {}};
  dosbox::TypeText(request.keys, "x");
  request.keys.push_back(dosbox::Break());
  dosbox::TypeText(request.keys, "yz\r");
  const dosbox::Result result = dosbox::Run(request);
  ASSERT_EQ(result.failure, "");
  const dosbox::RemoveOnSuccess cleanup{result.directory};
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_EQ(result.changedVectors, 0) << "a hooked vector was not given back";
  EXPECT_EQ(Row(result.finalScreen, 2), "x^C");
  EXPECT_EQ(result.unansweredKeyReads, 0);
}

TEST(DosBoxVirtual8086Monitor, EndsAProgramThatNeedsFlatRealMode) {
  const auto probe = std::filesystem::path(VELKO_DOS_OUTPUT_DIR) / "FLATPROB.COM";
  if (auto reason = dosbox::Unavailable(probe)) GTEST_SKIP() << *reason;
  for (const bool underMonitor : {false, true}) {
    dosbox::Request request{probe, {}};
    request.underVirtual8086Monitor = underMonitor;
    const dosbox::Result result = dosbox::Run(request);
    ASSERT_EQ(result.failure, "");
    const dosbox::RemoveOnSuccess cleanup{result.directory};
    EXPECT_EQ(result.ranInVirtual8086Mode, underMonitor);
    EXPECT_EQ(result.programsEnded, 1);
    EXPECT_EQ(result.exitCode, underMonitor ? 255 : 0) << "under the monitor: " << underMonitor;
  }
}

}  // namespace
}  // namespace velko
