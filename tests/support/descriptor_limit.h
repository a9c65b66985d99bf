// Running a program with almost no file descriptors left, from sh.
//
//   std::string line = std::string(kOnlyTheStandardStreams) + "ulimit -n 5 && exec " + path;
//   if (kSanitizersNeedDescriptors) GTEST_SKIP() << kSanitizersNeedDescriptorsWhy;
//   if (kEmulatorNeedsDescriptors) GTEST_SKIP() << kEmulatorNeedsDescriptorsWhy;
#pragma once

namespace velko::test {

// Descriptors a test runner leaves open would take the free ones below the
// limit: closed first (sh redirects single-digit descriptors only; higher
// ones are above the limit and take none of its room).
constexpr char kOnlyTheStandardStreams[] =
    "for fd in 3 4 5 6 7 8 9; do eval \"exec $fd>&-\"; done; ";

// UndefinedBehaviorSanitizer tests whether memory can be read by writing it
// into a pipe of its own; with no descriptor left it takes every object it
// looks at for a bad one and reports a fault the program does not have.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizersNeedDescriptors = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool kSanitizersNeedDescriptors = true;
#else
constexpr bool kSanitizersNeedDescriptors = false;
#endif
#else
constexpr bool kSanitizersNeedDescriptors = false;
#endif
constexpr char kSanitizersNeedDescriptorsWhy[] =
    "the sanitizers test memory through a pipe of their own, which a run without descriptors "
    "cannot open";

// Under qemu-user (the arm64 build's tests) the emulator opens libraries
// and files of its own for the program, which a run without descriptors
// cannot.
#if defined(VELKO_TESTS_EMULATED)
constexpr bool kEmulatorNeedsDescriptors = true;
#else
constexpr bool kEmulatorNeedsDescriptors = false;
#endif
constexpr char kEmulatorNeedsDescriptorsWhy[] =
    "the emulator opens files of its own for the program, which a run without descriptors "
    "cannot open";

}  // namespace velko::test
