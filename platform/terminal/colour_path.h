// Which way exact colours reach a terminal that does not announce 24-bit
// colour. Many take it all the same: the start sets a 24-bit foreground
// and asks for the rendition back (DECRQSS for SGR), and a terminal that
// reports the very colour kept it (terminal_profile.h says who does what).
// Such a terminal gets the colours as they are, and its palette, global
// state that a lost connection would leave changed, is never touched. Next
// best is the palette (terminal_palette.h), where the terminal reports it
// and a write is seen to take; last the nearest of the 256 or 16 colours.
// Pure: reports in, a decision out.
#pragma once

#include <cstdint>
#include <string>

#include "platform/terminal/colour_modes.h"
#include "platform/terminal/key_mapper.h"

namespace velko {

class DirectColourProbe {
 public:
  // A colour no one sets by chance, whose report cannot come from anything
  // but the probe.
  static constexpr uint32_t kColour = 0x010203;

  // The foreground set, the request, and the rendition reset: no character
  // is written meanwhile, so nothing shows it.
  static std::string Query();

  void Take(const TerminalReport& report);
  // The terminal reported the probe's colour as it was set.
  bool Kept() const { return kept_; }

 private:
  bool kept_ = false;
};

// What a palette write did, seen by asking an entry again.
enum class PaletteCheck : uint8_t {
  kNotMade,  // not asked (yet)
  kAsked,    // asked, no answer yet
  kTook,     // the entry reported the colour written
  kIgnored,  // the entry kept its own colour, or was not reported again
};

// The colour mode to encode in: 24-bit where announced or kept by the
// probe; the palette where all its entries were reported and a write has
// not been seen to be ignored; otherwise the mode announced (256 or 16).
ColourMode ChooseColourMode(ColourMode announced, bool directColourKept, bool paletteReported,
                            PaletteCheck check);

}  // namespace velko
