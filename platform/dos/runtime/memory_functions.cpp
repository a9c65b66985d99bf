// The memory functions that the compiler calls for block copies, clears and
// comparisons. Built with -fno-tree-loop-distribute-patterns, or gcc would
// turn the loops below back into calls of themselves.
#include <cstddef>
#include <cstdint>

extern "C" {

// The copies and fills use the string instructions with 32-bit addresses
// (ESI, EDI, ECX): data may lie beyond the first 64 KiB, and gcc would turn
// a plain loop into movsb with 16-bit addresses.
void* memcpy(void* destination, const void* source, size_t count) {
  void* to = destination;
  asm volatile("cld\n\taddr32 rep movsb" : "+D"(to), "+S"(source), "+c"(count) : : "memory");
  return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
  if (destination <= source || count == 0) return memcpy(destination, source, count);
  // Overlapping with the destination above: copy from the top down.
  void* to = static_cast<uint8_t*>(destination) + count - 1;
  const void* from = static_cast<const uint8_t*>(source) + count - 1;
  asm volatile("std\n\taddr32 rep movsb\n\tcld" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
  return destination;
}

void* memset(void* destination, int value, size_t count) {
  void* to = destination;
  asm volatile("cld\n\taddr32 rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
  return destination;
}

int memcmp(const void* left, const void* right, size_t count) {
  const auto* a = static_cast<const uint8_t*>(left);
  const auto* b = static_cast<const uint8_t*>(right);
  for (; count != 0; --count, ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
  }
  return 0;
}

size_t strlen(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

}  // extern "C"
