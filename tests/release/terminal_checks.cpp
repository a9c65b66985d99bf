/*
 * Judges what a finished program run leaves behind. The terminal check joins findings on the pty's
 * settings, the cursor and the pen into one text; the pen's state comes from replaying the whole
 * output through an emulator.
 */
#include "tests/release/terminal_checks.h"

#include <stdlib.h>
#include <vterm.h>

#include <stdexcept>

namespace velko::release {

std::string PenLeftOver(std::string_view output) {
  test::VtermScreen terminal(80, 25);
  terminal.Feed(output);
  std::string wrong;
  struct Flag {
    VTermAttr attribute;
    const char* name;
  };
  for (const Flag flag : {Flag{VTERM_ATTR_BOLD, "bold"}, Flag{VTERM_ATTR_UNDERLINE, "underline"},
                          Flag{VTERM_ATTR_ITALIC, "italic"}, Flag{VTERM_ATTR_BLINK, "blink"},
                          Flag{VTERM_ATTR_REVERSE, "reverse"}, Flag{VTERM_ATTR_STRIKE, "strike"}}) {
    const VTermValue value = terminal.Pen(flag.attribute);
    // libvterm gives underline as a style number (0 for none), the other flags here as booleans.
    if (value.boolean || (flag.attribute == VTERM_ATTR_UNDERLINE && value.number != 0)) {
      wrong += std::string(flag.name) + " ";
    }
  }
  VTermValue foreground = terminal.Pen(VTERM_ATTR_FOREGROUND);
  VTermValue background = terminal.Pen(VTERM_ATTR_BACKGROUND);
  // The macros test the colour's default mark, not its RGB value, so an explicitly chosen colour
  // counts as left over even when it looks like the default.
  if (!VTERM_COLOR_IS_DEFAULT_FG(&foreground.color)) wrong += "foreground ";
  if (!VTERM_COLOR_IS_DEFAULT_BG(&background.color)) wrong += "background ";
  return wrong;
}

std::set<std::string> DirectoryNames(const std::filesystem::path& directory) {
  std::set<std::string> names;
  // Not recursive: a subdirectory adds just its own name.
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

}  // namespace velko::release
