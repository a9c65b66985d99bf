// Whether the tests run under an emulator: qemu-user, for the arm64 build's
// tests on another machine (make test-arm64), where a program takes several
// times the time it takes on its own processor.
#pragma once

namespace velko::test {

#if defined(VELKO_TESTS_EMULATED)
inline constexpr bool kUnderEmulation = true;
#else
inline constexpr bool kUnderEmulation = false;
#endif

// How many times a bound on elapsed time is stretched under the emulator.
inline constexpr int kEmulationSlowdown = kUnderEmulation ? 4 : 1;

}  // namespace velko::test
