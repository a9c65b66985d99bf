// What the compiler's generated code and the header-only parts of the
// standard library expect of a C++ run time, and no more: a pure-virtual
// trap, the library's error reports (a string_view::substr out of range ends
// the program like the range check of the run time of the era), and the
// registration of static destructors, which a DOS program ending through
// INT 21h never runs.
#include <bits/functexcept.h>

#include <cstdint>

#include "platform/dos/real_mode.h"

namespace {

[[noreturn]] void Fail(const char* dollarTerminated, uint8_t code) {
  velko::real_mode::PrintDollarString(dollarTerminated);
  asm volatile("int $0x21" : : "a"(uint16_t(0x4C00 | code)));
  __builtin_unreachable();
}

constexpr uint8_t kRangeCheckError = 201;

}  // namespace

namespace std {

void __throw_out_of_range(const char*) { Fail("Range check error\r\n$", kRangeCheckError); }
void __throw_out_of_range_fmt(const char*, ...) {
  Fail("Range check error\r\n$", kRangeCheckError);
}
void __throw_length_error(const char*) { Fail("Range check error\r\n$", kRangeCheckError); }
void __throw_logic_error(const char*) { Fail("Range check error\r\n$", kRangeCheckError); }
void __throw_invalid_argument(const char*) { Fail("Range check error\r\n$", kRangeCheckError); }
void __throw_bad_alloc() { Fail("Heap overflow\r\n$", 203); }
void __throw_bad_array_new_length() { Fail("Heap overflow\r\n$", 203); }

}  // namespace std

extern "C" {

void* __dso_handle = nullptr;

[[noreturn]] void __cxa_pure_virtual() { Fail("Pure virtual call\r\n$", 210); }

// Static objects with destructors register them here (-fno-use-cxa-atexit).
// The programs end through their own end sequence and INT 21h function 4Ch,
// which returns no memory to anyone who would care: nothing to run.
int atexit(void (*)()) { return 0; }

}  // extern "C"
