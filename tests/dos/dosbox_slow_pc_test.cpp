// LOADER.COM on a slow PC (DOSBox at a slow 386's pace, about 6 MIPS): the
// flights' writes then take longer than their designed pace, and the intro
// runs long as they need, but no part of it hurries to make up the time, so
// it never ends early. Its screen is still the headless run's.
#include <gtest/gtest.h>

#include <iostream>

#include "loader/loader_program.h"
#include "platform/headless/headless_machine.h"
#include "tests/dos/dosbox_harness.h"
#include "tests/dos/headless_screen.h"

namespace velko {
namespace {

constexpr int kSlow386Cycles = 6000;

TEST(DosBoxSlowPc, TheIntroRunsLongButNeverFast) {
  const auto loader = std::filesystem::path(VELKO_DOS_OUTPUT_DIR) / "LOADER.COM";
  if (auto reason = dosbox::Unavailable(loader)) GTEST_SKIP() << *reason;
  HeadlessMachine headless;
  const HeadlessOutcome outcome = RunHeadless(headless, [&] { RunLoader(headless); });
  ASSERT_EQ(outcome.end, HeadlessOutcome::End::kTerminated);
  const double design = headless.Now() / 1000000.0;

  dosbox::Request request{loader, {}};
  request.cycles = kSlow386Cycles;
  request.timeoutSeconds = 240;
  const dosbox::Result result = dosbox::Run(request);
  ASSERT_EQ(result.failure, "");
  const dosbox::RemoveOnSuccess cleanup{result.directory};
  std::cout << "LOADER in DOSBox at " << request.cycles << " cycles: " << result.ProgramSeconds()
            << " s on its clock (" << result.seconds << " s of DOSBox), design " << design
            << " s: ratio " << result.ProgramSeconds() / design << "\n";
  EXPECT_EQ(result.programsEnded, 1);
  EXPECT_EQ(result.exitCode, outcome.exitCode);
  EXPECT_TRUE(result.finalScreen == dosbox::ScreenOf(headless));
  // Long: the writes of the rises alone take far more than their pace.
  // Never fast: not even by the tick that the measurement may lose.
  constexpr double kTick = 65536.0 / 1193181.0;
  EXPECT_GT(result.ProgramSeconds(), design * 1.2);
  EXPECT_GE(result.ProgramSeconds(), design - kTick);
}

}  // namespace
}  // namespace velko
