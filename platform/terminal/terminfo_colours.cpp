/*
 * Loads the terminfo entry TERM names, copies what is asked of it into a plain struct and frees
 * the entry before returning.
 */
#include "platform/terminal/terminfo_colours.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <cstring>

namespace velko {
namespace {

// Whether the capability is there and is exactly that string.
bool CapabilityIs(const char* name, const char* text) {
  const char* found = tigetstr(const_cast<char*>(name));
  return found != nullptr && found != reinterpret_cast<char*>(-1) && std::strcmp(found, text) == 0;
}

}  // namespace

TerminfoColours ReadTerminfoColours(int fd) {
  TerminfoColours found;
  int error = 0;
  // The error pointer matters: given a null one, setupterm prints a message and exits the program
  // on failure.
  if (std::getenv("TERM") == nullptr || setupterm(nullptr, fd, &error) != OK) return found;
  found.rgb = tigetflag(const_cast<char*>("RGB")) > 0 || tigetflag(const_cast<char*>("Tc")) > 0;
  // tigetnum gives a negative number when the entry has no such capability, so colours can be
  // below 0.
  found.colours = tigetnum(const_cast<char*>("colors"));
  found.backgroundColourErase = tigetflag(const_cast<char*>("bce")) > 0;
  found.ansiShortMoves = CapabilityIs("cuf", "\x1b[%p1%dC") && CapabilityIs("cub", "\x1b[%p1%dD") &&
                         CapabilityIs("cud", "\x1b[%p1%dB") && CapabilityIs("cuu", "\x1b[%p1%dA") &&
                         CapabilityIs("vpa", "\x1b[%i%p1%dd") && CapabilityIs("home", "\x1b[H");
  del_curterm(cur_term);
  return found;
}

}  // namespace velko
