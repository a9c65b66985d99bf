/*
 * Reads the colour abilities of TERM through terminfo; a missing TERM or a failed setup, which
 * returns because error is passed, leaves the defaults.
 */
#include "platform/terminal/terminfo_colours.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>

namespace velko {

TerminfoColours ReadTerminfoColours(int fd) {
  TerminfoColours found;
  int error = 0;
  if (std::getenv("TERM") == nullptr || setupterm(nullptr, fd, &error) != OK) return found;
  found.rgb = tigetflag(const_cast<char*>("RGB")) > 0 || tigetflag(const_cast<char*>("Tc")) > 0;
  found.colours = tigetnum(const_cast<char*>("colors"));
  del_curterm(cur_term);
  return found;
}

}  // namespace velko
