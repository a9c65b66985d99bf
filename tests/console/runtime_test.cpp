/*
 * Checks how Runtime ends a program: the exit hooks run one after another, the interrupt vectors
 * are put back, and the exit code and error report reach the outcome. Step objects form a chain by
 * putting the next one into the exit hook while they run, and they log their letters in a shared
 * Recorder. RunHeadless wraps the ending call, so the test can go on and inspect the result.
 */
#include "console/runtime.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/headless/headless_machine.h"

namespace velko {
namespace {

// A chain of exit procedures that record the order in which they ran.
struct Recorder {
  Runtime* runtime = nullptr;
  std::string order;
};

struct Step {
  Recorder* recorder;
  char name;
  Procedure handOnTo;    // put back into ExitHook before returning
  int endAnewWith = -1;  // call EndProgram anew with this code
  // The order matters: the letter and the next hook must be in place before EndProgram is called
  // anew, because that call carries on with the chain.
  static void Run(void* self) {
    auto& step = *static_cast<Step*>(self);
    step.recorder->order.push_back(step.name);
    if (step.handOnTo) step.recorder->runtime->SetExitHook(step.handOnTo);
    if (step.endAnewWith >= 0) step.recorder->runtime->EndProgram(uint8_t(step.endAnewWith));
  }
  // The procedure holds a bare pointer to this step, so the step must stay alive and in place
  // until the chain has run.
  Procedure AsProcedure() { return Procedure{&Step::Run, this}; }
};

class RuntimeTest : public ::testing::Test {
 protected:
  HeadlessMachine machine;
  Runtime runtime{machine};
  Recorder recorder{&runtime, ""};
};

TEST_F(RuntimeTest, EndProgramRunsTheChainUntilTheHookStaysEmpty) {
  // Built from the back: each step needs the procedure of the one that runs after it, so 'c' is
  // hooked first and the log reads "cba".
  Step first{&recorder, 'a', {}};
  Step second{&recorder, 'b', first.AsProcedure()};
  Step third{&recorder, 'c', second.AsProcedure()};
  runtime.SetExitHook(third.AsProcedure());
  const HeadlessOutcome outcome = RunHeadless(machine, [&] { runtime.EndProgram(7); });
  EXPECT_EQ(recorder.order, "cba");
  EXPECT_EQ(outcome.exitCode, 7);
  EXPECT_FALSE(runtime.ExitHook());
}

TEST_F(RuntimeTest, EndProgramCalledAnewReplacesTheCodeAndDropsTheErrorReport) {
  Step last{&recorder, 'z', {}};
  // Step 'y' hooks 'z' and then ends anew with 0. The remaining chain still runs, but code 101 and
  // its report are gone.
  Step abort{&recorder, 'y', last.AsProcedure(), 0};
  runtime.SetExitHook(abort.AsProcedure());
  const HeadlessOutcome outcome = RunHeadless(machine, [&] { runtime.RunError(101); });
  EXPECT_EQ(recorder.order, "yz");
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.report, "");
}

TEST_F(RuntimeTest, ARunTimeFailurePrintsItsReportAtTheVeryEnd) {
  Step only{&recorder, 'q', {}};
  runtime.SetExitHook(only.AsProcedure());
  const HeadlessOutcome outcome = RunHeadless(machine, [&] { runtime.RunError(203); });
  EXPECT_EQ(recorder.order, "q");
  EXPECT_EQ(outcome.exitCode, 203);
  EXPECT_EQ(outcome.report, "Runtime error 203");
}

TEST_F(RuntimeTest, TheEndRestoresTheVectorsSavedAtStart) {
  const InterruptHandler original = machine.GetInterruptVector(0x1B);
  int dummy = 0;
  machine.SetInterruptVector(0x1B, Procedure{[](void*) {}, &dummy});
  RunHeadless(machine, [&] { runtime.EndProgram(0); });
  EXPECT_EQ(machine.GetInterruptVector(0x1B), original);
}

}  // namespace
}  // namespace velko
