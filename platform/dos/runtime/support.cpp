// What the compiler's generated code expects of a C++ run time, and no more:
// a pure-virtual trap, and the registration of static destructors, which a
// DOS program ending through INT 21h never runs.
#include <cstdint>

extern "C" {

void* __dso_handle = nullptr;

[[noreturn]] void __cxa_pure_virtual() {
  static const char message[] = "Pure virtual call\r\n$";
  asm volatile("int $0x21" : : "a"(0x0900), "d"(message) : "memory");
  asm volatile("int $0x21" : : "a"(0x4CD2));
  __builtin_unreachable();
}

// Static objects with destructors register them here (-fno-use-cxa-atexit).
// The programs end through their own end sequence and INT 21h function 4Ch,
// which returns no memory to anyone who would care: nothing to run.
int atexit(void (*)()) { return 0; }

}  // extern "C"
