// The exit-procedure list: clean-up procedures that modules register at
// start-up and that run once, newest first, when the program ends, before the
// end procedure that was in ExitHook when the list was installed.
//
// It is built from a general doubly linked list of heap objects (ListNode,
// ListObject, PushObject, DisposeObjects) and the entry type ExitEntry, whose
// destructor calls the procedure it holds.
#pragma once

#include <cstdint>

#include "console/procedure.h"
#include "console/runtime.h"

namespace velko {

class ListObject;

// One heap block per listed object.
struct ListNode {
  ListObject* object;
  ListNode* newer;  // inserted just after this one; none for the newest
  ListNode* older;  // inserted just before this one; none for the oldest
};

// The base of every listed object. The four fields after node, and the
// five operations before the destructor, do nothing here: they are the
// layout and the interface of the kit's object type, which every listed
// type derives from, and they are kept as the kit has them so that a type
// written for that base (its fields at the same places, its slots in the
// same order) still fits. Nothing in these programs reads the fields.
class ListObject {
 public:
  ListObject() : firstByte(0), thirdByte(1), word(0) {}
  ListObject(const ListObject&) = delete;
  ListObject& operator=(const ListObject&) = delete;

  // Slots 1 to 4: inert operations a listed type may give meaning to.
  virtual void Initialise() {}
  virtual void Show() {}
  virtual void Hide() {}
  virtual void Refresh() {}
  // Slot 5: a query that ignores its arguments.
  virtual bool Matches(uint16_t /*key*/, const void* /*data*/) { return false; }
  // Slot 6.
  virtual ~ListObject() = default;

  ListNode* node;  // filled by whoever lists the object
  uint8_t firstByte;
  uint8_t secondByte;
  uint8_t thirdByte;
  uint16_t word;
};

// Inserts node at the newest end of the list (head newest, tail oldest).
void PushObject(ListNode*& head, ListNode*& tail, ListNode* node);
// Destroys every object through its virtual destructor and frees every node,
// newest first; the list is empty afterwards.
void DisposeObjects(ListNode*& head, ListNode*& tail);

// A listed exit procedure; destroying the entry runs it.
class ExitEntry : public ListObject {
 public:
  explicit ExitEntry(Procedure exitProc) : exitProc_(exitProc) {}
  ~ExitEntry() override;

 private:
  Procedure exitProc_;
};

// The program's list of exit procedures, and the end procedure it found in
// ExitHook when it was installed.
struct ExitList {
  explicit ExitList(Runtime& runtime) : runtime(runtime) {}
  ExitList(const ExitList&) = delete;
  ExitList& operator=(const ExitList&) = delete;
  // A program stopped without reaching its end (only a test does that)
  // still runs and frees what was registered.
  ~ExitList() { DisposeObjects(head, tail); }

  bool Empty() const { return head == nullptr && tail == nullptr; }

  Runtime& runtime;
  ListNode* head = nullptr;
  ListNode* tail = nullptr;
  Procedure savedExitHook;
};

// Remembers the content of ExitHook and puts RunExitList there. Runs once at
// start-up, before anything is registered.
void InstallExitList(ExitList& list);
// Registers proc to run at the end of the program. When no memory is left
// for it, the program ends as on any run-time failure (error 203, heap
// overflow).
void AddExitProc(ExitList& list, Procedure proc);
// The list's end procedure, called through ExitHook: runs every registered
// procedure, newest first, then hands ExitHook back to the procedure that was
// there at installation.
void RunExitList(ExitList& list);

inline constexpr uint8_t kHeapOverflowError = 203;

}  // namespace velko
