// What terminfo says about the colours of the terminal named by TERM. Kept in
// its own file because <term.h> defines macros named like ordinary words.
#pragma once

namespace velko {

struct TerminfoColours {
  bool rgb = false;  // the RGB or Tc flag: 24-bit colour
  int colours = 0;   // the number of colours
};

TerminfoColours ReadTerminfoColours(int terminalFd);

}  // namespace velko
