// What every way out of a program must leave behind, checked on a finished
// pty run: the pty's settings as found, the cursor visible, the terminal's
// pen (attributes and colours) back at its defaults, and nothing left in the
// working directory but what the program promises to write.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "tests/support/pty_harness.h"
#include "tests/support/scratch_directory.h"

namespace velko::release {

// Replays everything a program wrote into a fresh terminal emulator and
// says what of its pen is not at the default at the end ("" when all is).
std::string PenLeftOver(std::string_view output);

// The names in a directory.
std::set<std::string> DirectoryNames(const std::filesystem::path& directory);

// "" when the terminal is left as found; else what is wrong.
std::string TerminalLeftOver(const e2e::PtyHarness& pty);

using test::ScratchDirectory;

}  // namespace velko::release
