/*
 * Works in two steps: ReadTerminfo loads the entry, records plain facts and frees it, then
 * ProfileFromTerminfo turns those facts into a profile without touching terminfo. Fields no fact
 * covers, such as the cursor's shape, keep the profile's defaults.
 */
#include "platform/terminal/terminfo_profile.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <cstring>

namespace velko {
namespace {

// Whether the capability is there and is exactly that string.
bool CapabilityIs(const char* name, const char* text) {
  const char* found = tigetstr(const_cast<char*>(name));
  // tigetstr gives null for an absent capability and -1 for a name that is no string capability;
  // neither may reach strcmp.
  return found != nullptr && found != reinterpret_cast<char*>(-1) && std::strcmp(found, text) == 0;
}

}  // namespace

TerminfoFacts ReadTerminfo(int fd) {
  TerminfoFacts facts;
  int error = 0;
  if (std::getenv("TERM") == nullptr || setupterm(nullptr, fd, &error) != OK) return facts;
  facts.found = true;
  facts.rgb = tigetflag(const_cast<char*>("RGB")) > 0 || tigetflag(const_cast<char*>("Tc")) > 0;
  facts.colours = tigetnum(const_cast<char*>("colors"));
  facts.backgroundColourErase = tigetflag(const_cast<char*>("bce")) > 0;
  facts.shortMoves = CapabilityIs("cuf", "\x1b[%p1%dC") && CapabilityIs("cub", "\x1b[%p1%dD") &&
                     CapabilityIs("cud", "\x1b[%p1%dB") && CapabilityIs("cuu", "\x1b[%p1%dA") &&
                     CapabilityIs("vpa", "\x1b[%i%p1%dd") && CapabilityIs("home", "\x1b[H");
  // The %i makes the parameter count from 1: column 9 is sent as 10.
  facts.columnMove = CapabilityIs("hpa", "\x1b[%i%p1%dG");
  facts.eraseCharacters = CapabilityIs("ech", "\x1b[%p1%dX");
  facts.insertDeleteCharacters =
      CapabilityIs("ich", "\x1b[%p1%d@") && CapabilityIs("dch", "\x1b[%p1%dP");
  del_curterm(cur_term);
  return facts;
}

// facts.found is not consulted: without an entry the other facts are false or 0, which already
// switches the optional moves and edits off.
TerminalProfile ProfileFromTerminfo(const TerminfoFacts& facts, const char* colorterm,
                                    const char* term) {
  TerminalProfile profile;
  profile.colourMode = DetectColourMode(colorterm, term, facts.rgb, facts.colours);
  profile.erasesWithBackground = facts.backgroundColourErase;
  profile.shortMoves = facts.shortMoves;
  profile.columnMove = facts.columnMove;
  profile.eraseCharacters = facts.eraseCharacters;
  profile.insertDeleteCharacters = facts.insertDeleteCharacters;
  return profile;
}

}  // namespace velko
