// The three ways a terminal can be given a colour: 24-bit RGB, the nearest
// entry of the xterm 256-colour cube and grey ramp, or one of the 16 ANSI
// colours; or the 16 with the terminal's palette set to the VGA's.
#pragma once

#include <cstdint>
#include <string>

namespace velko {

// kPalette: the 16 ANSI colours with the terminal's palette set to the
// emulated DAC's colours (terminal_palette.h); a frame's colours are then PC
// colour numbers 0-15 instead of 0xRRGGBB.
enum class ColourMode { kTrueColour, k256, k16, kPalette };

// The mode for this terminal: COLORTERM=truecolor or 24bit, or terminfo's RGB
// or Tc flag, gives true colour; 256 colours in terminfo or a TERM ending in
// "256color" give the cube; anything else gets the 16 ANSI colours.
ColourMode DetectColourMode(const char* colorterm, const char* term, bool terminfoRgb,
                            int terminfoColours);

// The nearest entry 16-255 of the xterm 256-colour palette (the 6x6x6 cube
// and the 24 greys; 0-15 are left out because each terminal picks them).
uint8_t Nearest256(uint32_t rgb);
// The nearest of the 16 text colours of the PC (VGA default palette), as a
// PC colour number 0-15.
uint8_t Nearest16(uint32_t rgb);
// The nearest of the eight colours a PC background can have (0-7).
uint8_t Nearest8(uint32_t rgb);
// The ANSI colour number of a PC colour number: the PC has blue in bit 0 and
// red in bit 2, ANSI the other way round; bit 3 stays the bright bit.
uint8_t AnsiFromPcColour(uint8_t pcColour);

// Appends the SGR parameters (no CSI, no 'm') for a foreground or background
// colour in a mode.
void AppendColourParameters(std::string& out, ColourMode mode, bool foreground, uint32_t rgb);

}  // namespace velko
