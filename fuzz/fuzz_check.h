// FUZZ_CHECK(condition): an invariant of the code under test. When it does
// not hold, the condition's text goes to standard error and the process
// aborts, which libFuzzer reports as a crash and keeps the input for.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace velko::fuzz {

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

}  // namespace velko::fuzz

#define FUZZ_CHECK(condition)                          \
  do {                                                 \
    if (!(condition)) ::velko::fuzz::Fail(#condition); \
  } while (0)
