/*
 * Replaces the global new and delete operators with versions built on malloc and free. The
 * non-throwing forms record each block in a table and can be told to fail once; the throwing forms
 * do neither, so ordinary library allocations do not disturb the count. Every form of delete ends
 * in Free, which takes blocks of both origins.
 */
#include "tests/appgen/support/nothrow_allocations.h"

#include <cstdlib>
#include <new>

namespace velko::testing {
namespace {

// A fixed table, so that tracking never allocates.
constexpr size_t kCapacity = 4096;
void* tracked[kCapacity];
size_t trackedCount = 0;
bool failing = false;
size_t successesLeft = 0;

void Track(void* block) {
  if (trackedCount < kCapacity) tracked[trackedCount++] = block;
}

// The last entry fills the gap, as order does not matter: removing A from A, B, C leaves C, B. A
// block from the throwing new is not found and changes nothing.
void Untrack(void* block) {
  for (size_t i = 0; i < trackedCount; ++i) {
    if (tracked[i] == block) {
      tracked[i] = tracked[--trackedCount];
      return;
    }
  }
}

// After FailNothrowAllocationAfter(2) two calls count successesLeft down to 0, the third returns
// null and clears failing, and the fourth succeeds.
void* AllocateNothrow(size_t size) {
  if (failing) {
    if (successesLeft == 0) {
      failing = false;
      return nullptr;
    }
    --successesLeft;
  }
  // malloc(0) may return null, which would look like a failed allocation.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) Track(block);
  return block;
}

void* AllocateOrThrow(size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void Free(void* block) {
  if (block == nullptr) return;
  Untrack(block);
  std::free(block);
}

}  // namespace

size_t LiveNothrowBlocks() { return trackedCount; }

void FailNothrowAllocationAfter(size_t successes) {
  failing = true;
  successesLeft = successes;
}

void StopFailingAllocations() { failing = false; }

}  // namespace velko::testing

using velko::testing::AllocateNothrow;
using velko::testing::AllocateOrThrow;
using velko::testing::Free;

void* operator new(size_t size) { return AllocateOrThrow(size); }
void* operator new[](size_t size) { return AllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return AllocateNothrow(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return AllocateNothrow(size); }
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, size_t) noexcept { Free(block); }
void operator delete[](void* block, size_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }
