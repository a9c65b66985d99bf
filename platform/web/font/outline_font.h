// Reads the glyph outlines of a TrueType font whose glyphs are drawn from
// square pixels (a bitmap font carried in TrueType form) and turns them back
// into the bitmap: each pixel of the cell is set when its centre lies inside
// the outline (non-zero winding).
//
// Only what such fonts use is read: the Unicode cmap (format 4), loca and
// glyf with straight edges; composite glyphs that place their parts by an
// offset. Curves, scaled components and a pixel grid that does not divide
// the em evenly are refused with a message, never guessed at.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velko {

// One glyph: a row of bits per scan line, the leftmost pixel in bit 7.
template <size_t Rows>
using GlyphRows = std::array<uint8_t, Rows>;

class OutlineFont {
 public:
  // Parses the font file's bytes; on failure returns nothing and says why.
  static std::optional<OutlineFont> Parse(std::string_view bytes, std::string& error);

  // The glyph for a code point drawn into a cell of 8 pixels by cellRows
  // scan lines, the baseline where the font's ascent puts it. Returns
  // nothing (and says why) when the font has no glyph for it or its outline
  // cannot be drawn.
  std::optional<std::vector<uint8_t>> Rasterize(char32_t codePoint, unsigned cellRows,
                                                std::string& error) const;

 private:
  struct Point {
    int32_t x, y;
  };
  using Contour = std::vector<Point>;

  OutlineFont() = default;
  std::optional<uint16_t> GlyphIndex(char32_t codePoint) const;
  // Appends the glyph's contours moved by (dx, dy); depth bounds composites.
  bool Contours(uint16_t glyph, int32_t dx, int32_t dy, unsigned depth, std::vector<Contour>& out,
                std::string& error) const;

  std::string bytes_;
  uint16_t unitsPerEm_ = 0;
  int16_t ascent_ = 0;
  uint16_t glyphCount_ = 0;
  bool longOffsets_ = false;
  size_t cmap4_ = 0;  // offset of the format 4 subtable
  size_t loca_ = 0, glyf_ = 0, glyfLength_ = 0;
};

}  // namespace velko
