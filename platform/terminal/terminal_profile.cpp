/*
 * Builds the two fixed profiles: one keeps the struct's defaults and replaces only the colour
 * mode, the other sets every field itself, so a changed default reaches the first but not the
 * second.
 */
#include "platform/terminal/terminal_profile.h"

namespace velko {

TerminalProfile TerminalProfile::XtermLike(ColourMode mode) {
  TerminalProfile profile;
  profile.colourMode = mode;
  return profile;
}

TerminalProfile TerminalProfile::AnsiBbs() {
  TerminalProfile profile;
  profile.colourMode = ColourMode::k16;
  profile.pcAttributes = true;
  profile.columnMove = false;
  profile.shortMoves = false;
  profile.erasesWithBackground = true;
  profile.eraseCharacters = false;
  profile.insertDeleteCharacters = false;
  profile.lastCellScrolls = true;
  profile.shapesCursor = false;
  profile.hideCursorAbove = 32;
  profile.asksWindowSize = false;
  return profile;
}

}  // namespace velko
