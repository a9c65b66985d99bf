/*
 * Checks that registered exit procedures run once, newest first, when a program ends, and that
 * their memory is given back. Installing the list takes over the runtime's exit hook and remembers
 * the one it found; ending the program inside RunHeadless, or calling RunExitList directly, then
 * works the entries off. The procedures write letters to a shared log, whose text shows both the
 * order and the number of runs. The last two tests drive the linked list and a single entry
 * without a runtime.
 */
#include "appgen/services/exit_list.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/headless/headless_machine.h"
#include "tests/appgen/support/nothrow_allocations.h"

namespace velko {
namespace {

// An exit procedure that notes its name when it runs.
struct Mark {
  std::string* log;
  char name;
  void Run() { log->push_back(name); }
  // The procedure is bound to this object, so a Mark has to outlive the program end that calls it.
  Procedure AsProcedure() { return BindProcedure<&Mark::Run>(*this); }
};

class ExitListTest : public ::testing::Test {
 protected:
  // The armed failure belongs to the allocator, not to the fixture: left set by a test that
  // stopped early, it could hit the next one.
  void TearDown() override { testing::StopFailingAllocations(); }

  // The order of these members matters: the runtime is built on the machine and the list on the
  // runtime, and destruction goes the other way.
  HeadlessMachine machine;
  Runtime runtime{machine};
  ExitList list{runtime};
  std::string log;
};

TEST_F(ExitListTest, ProceduresRunNewestFirstOnceEachThenTheRememberedOne) {
  Mark before{&log, 'z'}, first{&log, '1'}, second{&log, '2'}, third{&log, '3'};
  // Set before the list is installed, because the list remembers the hook that it finds at that
  // moment.
  runtime.SetExitHook(before.AsProcedure());
  const size_t liveBefore = testing::LiveNothrowBlocks();
  InstallExitList(list);
  AddExitProc(list, first.AsProcedure());
  AddExitProc(list, second.AsProcedure());
  AddExitProc(list, third.AsProcedure());
  EXPECT_EQ(testing::LiveNothrowBlocks(), liveBefore + 6);  // a node and an entry each

  const HeadlessOutcome outcome = RunHeadless(machine, [&] { runtime.EndProgram(0); });

  EXPECT_EQ(log, "321z");
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(testing::LiveNothrowBlocks(), liveBefore);
}

TEST_F(ExitListTest, AnAbortThatEndsAnewStillRunsTheListOnce) {
  // An abort handler on top hands on to the list and ends the program anew,
  // as the dialogue's handler does.
  struct Abort {
    Runtime* runtime;
    Procedure below;
    std::string* log;
    void Run() {
      log->push_back('A');
      // Puts the list's hook back first, so that the new end goes to the list and not to this
      // handler again. The 0 passed next replaces the 101 of the first end, and no error report is
      // left.
      runtime->SetExitHook(below);
      runtime->EndProgram(0);
    }
  };
  Mark first{&log, '1'}, second{&log, '2'};
  InstallExitList(list);
  AddExitProc(list, first.AsProcedure());
  AddExitProc(list, second.AsProcedure());
  // Reads the hook while it is still the list's; the next statement replaces it.
  Abort abort{&runtime, runtime.ExitHook(), &log};
  runtime.SetExitHook(BindProcedure<&Abort::Run>(abort));

  const HeadlessOutcome outcome = RunHeadless(machine, [&] { runtime.RunError(101); });

  EXPECT_EQ(log, "A21");
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.report, "");
  EXPECT_TRUE(list.Empty());
}

TEST_F(ExitListTest, WithNothingRegisteredOnlyTheRememberedProcedureIsPutBack) {
  Mark before{&log, 'z'};
  runtime.SetExitHook(before.AsProcedure());
  InstallExitList(list);
  EXPECT_NE(runtime.ExitHook(), before.AsProcedure());
  // Called directly and not by an ending program, this puts the remembered hook back without
  // calling it, hence the empty log.
  RunExitList(list);
  EXPECT_EQ(runtime.ExitHook(), before.AsProcedure());
  EXPECT_EQ(log, "");
}

TEST_F(ExitListTest, InstalledOverAnEmptyHookTheEndGoesOnToTerminate) {
  Mark only{&log, '1'};
  InstallExitList(list);
  AddExitProc(list, only.AsProcedure());
  const HeadlessOutcome outcome = RunHeadless(machine, [&] { runtime.EndProgram(3); });
  EXPECT_EQ(log, "1");
  EXPECT_EQ(outcome.exitCode, 3);
  EXPECT_FALSE(runtime.ExitHook());
}

TEST_F(ExitListTest, NoMemoryForANodeOrAnEntryIsARunTimeFailure) {
  // 0 refuses the node, which is allocated first; 1 lets the node through and refuses the entry.
  for (size_t successes : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE(successes == 0 ? "node" : "entry");
    HeadlessMachine freshMachine;
    Runtime freshRuntime{freshMachine};
    ExitList freshList{freshRuntime};
    std::string ran;
    Mark registered{&ran, 'r'}, refused{&ran, 'x'};
    InstallExitList(freshList);
    AddExitProc(freshList, registered.AsProcedure());
    const size_t liveBefore = testing::LiveNothrowBlocks();

    testing::FailNothrowAllocationAfter(successes);
    const HeadlessOutcome outcome =
        RunHeadless(freshMachine, [&] { AddExitProc(freshList, refused.AsProcedure()); });

    EXPECT_EQ(outcome.exitCode, kHeapOverflowError);
    EXPECT_EQ(outcome.report, "Runtime error 203");
    EXPECT_EQ(ran, "r");  // the end still ran what was registered before
    // The node and entry of the registered procedure are gone. In the second round so is the node
    // obtained just before the failure; had it stayed, the count would be one higher.
    EXPECT_EQ(testing::LiveNothrowBlocks(), liveBefore - 2);
  }
}

TEST(ObjectList, PushLinksNewestAtTheHeadAndDisposeEmptiesNewestFirst) {
  std::string log;
  struct Noted : ListObject {
    Noted(std::string* log, char name) : log(log), name(name) {}
    ~Noted() override { log->push_back(name); }
    std::string* log;
    char name;
  };
  ListNode* head = nullptr;
  ListNode* tail = nullptr;
  ListNode* nodes[3];
  for (int i = 0; i < 3; ++i) {
    nodes[i] = new ListNode;
    nodes[i]->object = new Noted(&log, static_cast<char>('a' + i));
    PushObject(head, tail, nodes[i]);
  }
  EXPECT_EQ(head, nodes[2]);
  EXPECT_EQ(tail, nodes[0]);
  EXPECT_EQ(nodes[0]->older, nullptr);
  EXPECT_EQ(nodes[0]->newer, nodes[1]);
  EXPECT_EQ(nodes[1]->older, nodes[0]);
  EXPECT_EQ(nodes[1]->newer, nodes[2]);
  EXPECT_EQ(nodes[2]->older, nodes[1]);
  EXPECT_EQ(nodes[2]->newer, nullptr);

  DisposeObjects(head, tail);
  EXPECT_EQ(log, "cba");
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(tail, nullptr);
}

// An entry is a listed object like any other: whatever calls the inert
// operations it inherits, its procedure runs once, and only when the entry
// is destroyed through the base, as DisposeObjects destroys it.
TEST(ObjectList, AnEntrysInheritedOperationsDoNothingAndOnlyItsEndRunsItsProcedure) {
  std::string log;
  Mark mark{&log, 'e'};
  ListObject* object = new ExitEntry(mark.AsProcedure());
  object->Initialise();
  object->Show();
  object->Hide();
  object->Refresh();
  EXPECT_FALSE(object->Matches(7, object));
  EXPECT_FALSE(object->Matches(0, nullptr));
  EXPECT_EQ(log, "");
  delete object;
  EXPECT_EQ(log, "e");
}

}  // namespace
}  // namespace velko
