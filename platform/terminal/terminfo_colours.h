// What terminfo says about the colours of the terminal named by TERM, and
// about the ways it erases and moves the cursor. Kept in its own file
// because <term.h> defines macros named like ordinary words.
#pragma once

namespace velko {

struct TerminfoColours {
  bool rgb = false;                    // the RGB or Tc flag: 24-bit colour
  int colours = 0;                     // the number of colours
  bool backgroundColourErase = false;  // bce: erased cells take the current background
  // cuf, cub, cud, cuu, vpa and home are the ANSI sequences (CUF, CUB, CUD,
  // CUU, VPA, and CUP without parameters).
  bool ansiShortMoves = false;
};

TerminfoColours ReadTerminfoColours(int terminalFd);

}  // namespace velko
