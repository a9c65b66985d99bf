// The VGA's 8x16 character generator: the 256 CP437 glyphs of the ROM font
// that text mode 3 shows, one byte per scan line, the leftmost pixel in bit
// 7. Generated at build time (font_generator_main.cpp) from the TrueType
// conversion of the ROM font in Debian's fonts-pc package.
#pragma once

#include <cstdint>

namespace velko {

inline constexpr unsigned kGlyphRows = 16;
using GlyphSet = uint8_t[256][kGlyphRows];

extern const GlyphSet kVgaGlyphs;

}  // namespace velko
