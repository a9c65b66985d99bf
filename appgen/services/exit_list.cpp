/*
 * Runs registered clean-up procedures at program end by destroying heap entries whose destructors
 * make the calls. AddExitProc wraps a procedure in an entry and pushes its node at the head, and
 * RunExitList walks from head to tail, so the newest runs first. InstallExitList must come before,
 * because it saves the hook that RunExitList puts back.
 */
#include "appgen/services/exit_list.h"

#include <new>

namespace velko {

void PushObject(ListNode*& head, ListNode*& tail, ListNode* node) {
  node->newer = nullptr;
  if (tail == nullptr) {
    head = node;
    tail = node;
    node->older = nullptr;
  } else {
    node->older = head;
    head->newer = node;
    head = node;
  }
}

void DisposeObjects(ListNode*& head, ListNode*& tail) {
  ListNode* p = head;
  while (p != nullptr) {
    // Read before anything is destroyed: the object's destructor may run
    // arbitrary code, and the node is freed below.
    ListNode* const next = p->older;
    delete p->object;
    p->object = nullptr;
    delete p;
    p = next;
  }
  head = nullptr;
  tail = nullptr;
}

ExitEntry::~ExitEntry() {
  if (exitProc_) exitProc_();
}

void InstallExitList(ExitList& list) {
  list.savedExitHook = list.runtime.ExitHook();
  list.runtime.SetExitHook(BindFunction<&RunExitList>(list));
}

void AddExitProc(ExitList& list, Procedure proc) {
  ListNode* const node = new (std::nothrow) ListNode;
  if (node == nullptr) list.runtime.RunError(kHeapOverflowError);
  ExitEntry* const entry = new (std::nothrow) ExitEntry(proc);
  if (entry == nullptr) {
    // The node is not linked yet, so DisposeObjects would never reach it.
    delete node;
    list.runtime.RunError(kHeapOverflowError);
  }
  node->object = entry;
  entry->node = node;
  PushObject(list.head, list.tail, node);
}

void RunExitList(ExitList& list) {
  DisposeObjects(list.head, list.tail);
  list.runtime.SetExitHook(list.savedExitHook);
}

}  // namespace velko
