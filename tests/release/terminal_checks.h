// What every way out of a program must leave behind, checked on a finished
// pty run: the pty's settings as found, the cursor visible, the terminal's
// pen (attributes and colours) back at its defaults, and nothing left in the
// working directory but what the program promises to write.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "tests/e2e/pty_harness.h"

namespace velko::release {

// Replays everything a program wrote into a fresh terminal emulator and
// says what of its pen is not at the default at the end ("" when all is).
std::string PenLeftOver(std::string_view output);

// The names in a directory.
std::set<std::string> DirectoryNames(const std::filesystem::path& directory);

// "" when the terminal is left as found; else what is wrong.
std::string TerminalLeftOver(const e2e::PtyHarness& pty);

// A temporary working directory, removed with everything in it.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::set<std::string> Names() const { return DirectoryNames(path_); }

 private:
  std::filesystem::path path_;
};

}  // namespace velko::release
