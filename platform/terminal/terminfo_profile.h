// The profile (terminal_profile.h) of the terminal that TERM names, from its
// terminfo entry: the colour mode with COLORTERM, and the sequences it has
// for moving, erasing and editing, each taken where terminfo gives exactly
// the ANSI form the frame encoder sends. Without an entry: the fewest
// sequences. Kept in its own file because <term.h> defines macros named like
// ordinary words.
#pragma once

#include "platform/terminal/terminal_profile.h"

namespace velko {

// What terminfo says, apart from what is made of it.
struct TerminfoFacts {
  bool found = false;  // TERM has an entry
  bool rgb = false;    // the RGB or Tc flag: 24-bit colour
  int colours = 0;     // the number of colours
  bool backgroundColourErase = false;
  bool shortMoves = false;  // cuf, cub, cud, cuu, vpa and home as ANSI has them
  bool columnMove = false;  // hpa: CHA
  bool eraseCharacters = false;
  bool insertDeleteCharacters = false;  // ich and dch
};

TerminfoFacts ReadTerminfo(int terminalFd);

// The profile the facts give, with COLORTERM and TERM for the colour mode.
TerminalProfile ProfileFromTerminfo(const TerminfoFacts& facts, const char* colorterm,
                                    const char* term);

}  // namespace velko
