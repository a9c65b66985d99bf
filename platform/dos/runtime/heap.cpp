// The heap of a .COM program: the space between the end of the static data
// and the stack, handed out first-fit from an address-ordered free list whose
// neighbours merge again when freed. The programs allocate only a few small
// objects (the exit-procedure list), so simplicity wins over speed.
#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/dos/real_mode.h"

extern "C" char __heap_start[];
extern "C" char __heap_end[];

namespace {

struct Block {
  uint16_t size;  // bytes of the whole block, header included
  Block* next;    // free blocks only
};

constexpr uint16_t kHeader = 4;  // what an allocated block keeps of Block
constexpr uint16_t kAlign = 4;

// The only mutable state of the run time besides the interrupt flags: one
// heap per process, as DOS gives one memory block per program.
Block* freeList = nullptr;
bool started = false;

void Start() {
  started = true;
  auto* first = reinterpret_cast<Block*>(__heap_start);
  first->size = static_cast<uint16_t>(__heap_end - __heap_start);
  first->next = nullptr;
  freeList = first;
}

void* Allocate(size_t bytes) {
  if (!started) Start();
  if (bytes == 0) bytes = 1;
  if (bytes > 0xF000) return nullptr;
  const uint16_t need = static_cast<uint16_t>((bytes + kHeader + kAlign - 1) & ~(kAlign - 1));
  const uint16_t minimum = sizeof(Block) + kAlign;
  for (Block** link = &freeList; *link != nullptr; link = &(*link)->next) {
    Block* block = *link;
    if (block->size < need) continue;
    if (block->size - need >= minimum) {
      auto* rest = reinterpret_cast<Block*>(reinterpret_cast<char*>(block) + need);
      rest->size = static_cast<uint16_t>(block->size - need);
      rest->next = block->next;
      block->size = need;
      *link = rest;
    } else {
      *link = block->next;
    }
    return reinterpret_cast<char*>(block) + kHeader;
  }
  return nullptr;
}

void Release(void* pointer) {
  if (pointer == nullptr) return;
  auto* block = reinterpret_cast<Block*>(static_cast<char*>(pointer) - kHeader);
  Block** link = &freeList;
  while (*link != nullptr && *link < block) link = &(*link)->next;
  block->next = *link;
  *link = block;
  // Merge with the following block, then with the preceding one.
  if (block->next != nullptr &&
      reinterpret_cast<char*>(block) + block->size == reinterpret_cast<char*>(block->next)) {
    block->size = static_cast<uint16_t>(block->size + block->next->size);
    block->next = block->next->next;
  }
  if (link != &freeList) {
    auto* previous =
        reinterpret_cast<Block*>(reinterpret_cast<char*>(link) - offsetof(Block, next));
    if (reinterpret_cast<char*>(previous) + previous->size == reinterpret_cast<char*>(block)) {
      previous->size = static_cast<uint16_t>(previous->size + block->size);
      previous->next = block->next;
    }
  }
}

// Out of memory is a run-time failure the programs never reach with their
// few small objects; like the run time of the era it ends the program.
[[noreturn]] void OutOfMemory() {
  velko::real_mode::PrintDollarString("Heap overflow\r\n$");
  asm volatile("int $0x21" : : "a"(0x4CCB));
  __builtin_unreachable();
}

void* AllocateOrEnd(size_t bytes) {
  void* pointer = Allocate(bytes);
  if (pointer == nullptr) OutOfMemory();
  return pointer;
}

}  // namespace

namespace std {
const nothrow_t nothrow{};
}  // namespace std

void* operator new(size_t bytes) { return AllocateOrEnd(bytes); }
void* operator new[](size_t bytes) { return AllocateOrEnd(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, size_t) noexcept { Release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
