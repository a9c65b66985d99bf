// The five taglines of the title screen, one of which is drawn at random and
// animated on the bottom row. Every one is coloured the same way: a dark grey
// capital, a light grey letter, the white body, a light grey letter and a
// dark grey capital at the end. In the fifth the first dark grey part is a
// one-letter word with its blank.
#pragma once

#include <array>
#include <cstdint>

namespace velko {

inline constexpr uint8_t kTaglineCount = 5;

inline constexpr std::array<const char*, kTaglineCount> kTaglines = {
    "|08S|07t|15ill Dialing In After All These Yea|07r|08S",
    "|08A|07r|15t, Code And Carrier Dete|07c|08T",
    "|08W|07h|15ere The Modems Never Rest And Every Pixel Is Set By Hand At Nig|07h|08T",
    "|08J|07o|15in The Eli|07t|08E",
    "|08A |07B|15oard For Those Who Never Sle|07e|08P",
};

// Tagline 1 to kTaglineCount in pipe-code notation; nullptr for any other
// number.
constexpr const char* Tagline(uint8_t number) {
  return number >= 1 && number <= kTaglineCount ? kTaglines[number - 1] : nullptr;
}

}  // namespace velko
