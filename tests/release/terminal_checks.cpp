/*
 * Judges what a finished pty run has left behind, and gives a test a temporary directory to run
 * in. TerminalLeftOver gathers its findings in one string, so that empty means nothing is wrong:
 * it compares the termios settings, asks for the cursor, and passes the whole output to
 * PenLeftOver, which replays it through libvterm.
 */
#include "tests/release/terminal_checks.h"

#include <stdlib.h>
#include <vterm.h>

#include <stdexcept>

namespace velko::release {

std::string PenLeftOver(std::string_view output) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermState* state = vterm_obtain_state(vt);
  vterm_state_reset(state, 1);
  // The pen is read only after the last byte: a colour set and reset in between is no fault.
  vterm_input_write(vt, output.data(), output.size());
  std::string wrong;
  struct Flag {
    VTermAttr attribute;
    const char* name;
  };
  for (const Flag flag : {Flag{VTERM_ATTR_BOLD, "bold"}, Flag{VTERM_ATTR_UNDERLINE, "underline"},
                          Flag{VTERM_ATTR_ITALIC, "italic"}, Flag{VTERM_ATTR_BLINK, "blink"},
                          Flag{VTERM_ATTR_REVERSE, "reverse"}, Flag{VTERM_ATTR_STRIKE, "strike"}}) {
    VTermValue value{};
    vterm_state_get_penattr(state, flag.attribute, &value);
    // libvterm gives underline as a number, since it has several styles; the other five are plain
    // booleans.
    if (value.boolean || (flag.attribute == VTERM_ATTR_UNDERLINE && value.number != 0)) {
      wrong += std::string(flag.name) + " ";
    }
  }
  VTermValue foreground{};
  VTermValue background{};
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &foreground);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &background);
  if (!VTERM_COLOR_IS_DEFAULT_FG(&foreground.color)) wrong += "foreground ";
  if (!VTERM_COLOR_IS_DEFAULT_BG(&background.color)) wrong += "background ";
  vterm_free(vt);
  return wrong;
}

std::set<std::string> DirectoryNames(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::string TerminalLeftOver(const e2e::PtyHarness& pty) {
  std::string wrong = e2e::PtyHarness::CompareTermios(pty.TermiosBefore(), pty.TermiosNow());
  if (!pty.CursorVisible()) wrong += " cursor hidden;";
  const std::string pen = PenLeftOver(pty.Output());
  if (!pen.empty()) wrong += " pen left with " + pen + ";";
  return wrong;
}

ScratchDirectory::ScratchDirectory() {
  // mkdtemp writes the real name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/velko-release-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // A run may have taken rights off the directory, and without them remove_all could not empty it.
  // Both calls report through an error code because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace velko::release
