/*
 * Turns a TrueType font made of square pixels back into rows of bits. Parse copies the file and
 * finds its tables, keeping byte offsets into the copy. Rasterize then maps a code point to a
 * glyph through the cmap, gathers its contours in font units and tests the centre of each cell
 * pixel against them. Font data is read through a Reader that yields 0 past the end and remembers
 * the failure, so a group of reads can run first and ok() be checked after it.
 */
#include "platform/web/font/outline_font.h"

namespace velko {
namespace {

// Big-endian reads that say whether the bytes were there.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool Has(size_t offset, size_t count) const {
    // Subtracting from the size, once offset is known to fit, keeps a huge count from wrapping
    // round as offset + count could.
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  uint16_t U16(size_t offset) const {
    if (!Has(offset, 2)) {
      ok_ = false;
      return 0;
    }
    return static_cast<uint16_t>((static_cast<uint8_t>(bytes_[offset]) << 8) |
                                 static_cast<uint8_t>(bytes_[offset + 1]));
  }
  int16_t S16(size_t offset) const { return static_cast<int16_t>(U16(offset)); }
  uint32_t U32(size_t offset) const {
    return (static_cast<uint32_t>(U16(offset)) << 16) | U16(offset + 2);
  }
  uint8_t U8(size_t offset) const {
    if (!Has(offset, 1)) {
      ok_ = false;
      return 0;
    }
    return static_cast<uint8_t>(bytes_[offset]);
  }
  bool ok() const { return ok_; }

 private:
  std::string_view bytes_;
  // Once false it stays false, so one check covers the reads before it; mutable because the reads
  // are const.
  mutable bool ok_ = true;
};

namespace glyph_flag {
constexpr uint8_t kOnCurve = 0x01;
constexpr uint8_t kShortX = 0x02;
constexpr uint8_t kShortY = 0x04;
constexpr uint8_t kRepeat = 0x08;
// Two meanings, by the short flag: with it, the step byte is positive; without it, the coordinate
// equals the previous one and takes no bytes. The Y flag works alike.
constexpr uint8_t kSameOrPositiveX = 0x10;
constexpr uint8_t kSameOrPositiveY = 0x20;
}  // namespace glyph_flag

namespace component_flag {
constexpr uint16_t kWordArguments = 0x0001;
constexpr uint16_t kArgumentsAreOffsets = 0x0002;
constexpr uint16_t kScale = 0x0008;
constexpr uint16_t kMoreComponents = 0x0020;
constexpr uint16_t kXyScale = 0x0040;
constexpr uint16_t kTwoByTwo = 0x0080;
}  // namespace component_flag

constexpr unsigned kMaxCompositeDepth = 4;

}  // namespace

std::optional<OutlineFont> OutlineFont::Parse(std::string_view bytes, std::string& error) {
  OutlineFont font;
  // The tables are remembered as offsets into this copy, not as pointers, so they stay right when
  // the font object is moved or copied.
  font.bytes_.assign(bytes);
  const Reader r(font.bytes_);
  const uint16_t tableCount = r.U16(4);
  size_t head = 0, hhea = 0, maxp = 0, cmap = 0;
  for (uint16_t i = 0; i < tableCount && r.ok(); ++i) {
    const size_t record = 12 + 16u * i;
    if (!r.Has(record, 16)) break;
    const std::string_view tag(font.bytes_.data() + record, 4);
    const size_t offset = r.U32(record + 8);
    const size_t length = r.U32(record + 12);
    // The whole extent is checked here, not just the start; Contours later relies on glyfLength_
    // to bound a glyph.
    if (!r.Has(offset, length)) {
      error = "table " + std::string(tag) + " lies outside the file";
      return std::nullopt;
    }
    if (tag == "head") head = offset;
    if (tag == "hhea") hhea = offset;
    if (tag == "maxp") maxp = offset;
    if (tag == "cmap") cmap = offset;
    if (tag == "loca") font.loca_ = offset;
    if (tag == "glyf") {
      font.glyf_ = offset;
      font.glyfLength_ = length;
    }
  }
  // Offset 0 serves as "not found": the file's own header stands there, so no table can.
  if (!head || !hhea || !maxp || !cmap || !font.loca_ || !font.glyf_) {
    error = "not a TrueType font with outlines (head, hhea, maxp, cmap, loca, glyf)";
    return std::nullopt;
  }
  font.unitsPerEm_ = r.U16(head + 18);
  font.longOffsets_ = r.S16(head + 50) != 0;
  font.ascent_ = r.S16(hhea + 4);
  font.glyphCount_ = r.U16(maxp + 4);
  const uint16_t subtables = r.U16(cmap + 2);
  for (uint16_t i = 0; i < subtables && r.ok(); ++i) {
    const uint16_t platform = r.U16(cmap + 4 + 8u * i);
    const uint16_t encoding = r.U16(cmap + 6 + 8u * i);
    const size_t offset = cmap + r.U32(cmap + 8 + 8u * i);
    // Platform 0 is Unicode, and platform 3 with encoding 1 is Windows Unicode. A match in another
    // format is passed over and the search goes on.
    const bool unicode = platform == 0 || (platform == 3 && encoding == 1);
    if (unicode && r.U16(offset) == 4) {
      font.cmap4_ = offset;
      break;
    }
  }
  if (!r.ok() || font.unitsPerEm_ == 0) {
    error = "the font's tables are cut short";
    return std::nullopt;
  }
  if (font.cmap4_ == 0) {
    error = "the font has no Unicode character map of format 4";
    return std::nullopt;
  }
  return font;
}

std::optional<uint16_t> OutlineFont::GlyphIndex(char32_t codePoint) const {
  if (codePoint > 0xFFFF) return std::nullopt;
  const Reader r(bytes_);
  // The field holds twice the number of segments. Four parallel arrays of 16-bit words follow,
  // with one padding word after the ends, hence the extra 2 in starts.
  const size_t segments = r.U16(cmap4_ + 6) / 2u;
  const size_t ends = cmap4_ + 14;
  const size_t starts = ends + 2 * segments + 2;
  const size_t deltas = starts + 2 * segments;
  const size_t rangeOffsets = deltas + 2 * segments;
  for (size_t s = 0; s < segments && r.ok(); ++s) {
    // Segments are sorted by their end, so the first one ending at or after the code point
    // decides: if it starts later, the code point lies in a gap and has no glyph.
    if (codePoint > r.U16(ends + 2 * s)) continue;
    const uint16_t start = r.U16(starts + 2 * s);
    if (codePoint < start) return std::nullopt;
    const uint16_t delta = r.U16(deltas + 2 * s);
    const uint16_t rangeOffset = r.U16(rangeOffsets + 2 * s);
    uint16_t glyph = 0;
    if (rangeOffset == 0) {
      // The sum wraps at 65536, which lets delta act as a negative number: 0x41 + 0xFFC3 = 0x10004
      // becomes glyph 4.
      glyph = static_cast<uint16_t>(codePoint + delta);
    } else {
      // rangeOffset counts bytes from its own entry in the array, not from the start of the
      // subtable; a code point 3 past the segment's start reads 6 bytes further on.
      const size_t at = rangeOffsets + 2 * s + rangeOffset + 2 * (codePoint - start);
      glyph = r.U16(at);
      if (glyph != 0) glyph = static_cast<uint16_t>(glyph + delta);
    }
    // Glyph 0 is the font's "missing character" picture, so it counts as no glyph.
    if (!r.ok() || glyph == 0 || glyph >= glyphCount_) return std::nullopt;
    return glyph;
  }
  return std::nullopt;
}

bool OutlineFont::Contours(uint16_t glyph, int32_t dx, int32_t dy, unsigned depth,
                           std::vector<Contour>& out, std::string& error) const {
  const Reader r(bytes_);
  // A glyph's length is the distance to the next entry, and loca has one entry more than there are
  // glyphs. The short form stores offsets halved.
  const size_t start = longOffsets_ ? r.U32(loca_ + 4u * glyph) : 2u * r.U16(loca_ + 2u * glyph);
  const size_t end =
      longOffsets_ ? r.U32(loca_ + 4u * (glyph + 1)) : 2u * r.U16(loca_ + 2u * (glyph + 1));
  if (!r.ok() || end < start || end > glyfLength_) {
    error = "glyph " + std::to_string(glyph) + " lies outside the glyf table";
    return false;
  }
  if (end == start) return true;  // an empty glyph (a space)
  const size_t g = glyf_ + start;
  const int16_t contourCount = r.S16(g);
  if (contourCount < 0) {
    // Parts are drawn by recursion, so this also stops a glyph that contains itself. Composites
    // may stand at depths 0 to 3; at depth 4 only a simple glyph passes.
    if (depth >= kMaxCompositeDepth) {
      error = "composite glyphs nested too deeply";
      return false;
    }
    // Skips the contour count and the four words of the bounding box, 10 bytes in all.
    size_t at = g + 10;
    uint16_t flags = 0;
    do {
      flags = r.U16(at);
      const uint16_t part = r.U16(at + 2);
      at += 4;
      if (!(flags & component_flag::kArgumentsAreOffsets) ||
          (flags &
           (component_flag::kScale | component_flag::kXyScale | component_flag::kTwoByTwo))) {
        error = "glyph " + std::to_string(glyph) + " places a part by points or scales it";
        return false;
      }
      int32_t offsetX = 0, offsetY = 0;
      if (flags & component_flag::kWordArguments) {
        offsetX = r.S16(at);
        offsetY = r.S16(at + 2);
        at += 4;
      } else {
        offsetX = static_cast<int8_t>(r.U8(at));
        offsetY = static_cast<int8_t>(r.U8(at + 1));
        at += 2;
      }
      // Offsets add up through the levels: a part at 128 inside a part at 256 is drawn at 384. A
      // message from the nested call is kept.
      if (!r.ok() || !Contours(part, dx + offsetX, dy + offsetY, depth + 1, out, error)) {
        if (error.empty()) error = "glyph " + std::to_string(glyph) + " is cut short";
        return false;
      }
    } while (flags & component_flag::kMoreComponents);
    return true;
  }
  std::vector<uint16_t> contourEnds(static_cast<size_t>(contourCount));
  for (int16_t c = 0; c < contourCount; ++c) contourEnds[c] = r.U16(g + 10 + 2u * c);
  // The ends are point indices, so the last one gives the count: ends 3 and 7 mean 8 points in two
  // contours.
  const size_t pointCount = contourCount == 0 ? 0 : contourEnds.back() + 1u;
  const size_t instructions = g + 10 + 2u * contourCount;
  size_t at = instructions + 2 + r.U16(instructions);
  std::vector<uint8_t> flags;
  while (flags.size() < pointCount && r.ok()) {
    const uint8_t flag = r.U8(at++);
    flags.push_back(flag);
    // A repeated flag is stored once, followed by the number of extra copies: a count of 3 stands
    // for four points.
    if (flag & glyph_flag::kRepeat) {
      for (uint8_t n = r.U8(at++); n > 0 && flags.size() < pointCount; --n) flags.push_back(flag);
    }
  }
  std::vector<Point> points(pointCount);
  // Each coordinate is a step from the previous point, across contours too, so starting at dx, dy
  // moves the whole glyph. All x steps come before the first y step, hence two passes.
  int32_t x = dx, y = dy;
  for (size_t i = 0; i < pointCount; ++i) {
    if (flags[i] & glyph_flag::kShortX) {
      const uint8_t step = r.U8(at++);
      x += (flags[i] & glyph_flag::kSameOrPositiveX) ? step : -step;
    } else if (!(flags[i] & glyph_flag::kSameOrPositiveX)) {
      x += r.S16(at);
      at += 2;
    }
    points[i].x = x;
  }
  for (size_t i = 0; i < pointCount; ++i) {
    if (flags[i] & glyph_flag::kShortY) {
      const uint8_t step = r.U8(at++);
      y += (flags[i] & glyph_flag::kSameOrPositiveY) ? step : -step;
    } else if (!(flags[i] & glyph_flag::kSameOrPositiveY)) {
      y += r.S16(at);
      at += 2;
    }
    points[i].y = y;
  }
  if (!r.ok()) {
    error = "glyph " + std::to_string(glyph) + " is cut short";
    return false;
  }
  size_t first = 0;
  for (uint16_t last : contourEnds) {
    // Ends must rise, so each contour owns at least one point and none is shared.
    if (last < first || last >= pointCount) {
      error = "glyph " + std::to_string(glyph) + " has a bad contour";
      return false;
    }
    Contour contour;
    for (size_t i = first; i <= last; ++i) {
      if (!(flags[i] & glyph_flag::kOnCurve)) {
        error = "glyph " + std::to_string(glyph) + " has a curve: not a pixel font";
        return false;
      }
      contour.push_back(points[i]);
    }
    out.push_back(std::move(contour));
    first = last + 1u;
  }
  return true;
}

std::optional<std::vector<uint8_t>> OutlineFont::Rasterize(char32_t codePoint, unsigned cellRows,
                                                           std::string& error) const {
  const std::optional<uint16_t> glyph = GlyphIndex(codePoint);
  if (!glyph) {
    error = "no glyph for U+" + std::to_string(static_cast<unsigned long>(codePoint));
    return std::nullopt;
  }
  // Testing for 0 first keeps the remainder from dividing by zero. An em of 2048 gives 128 units a
  // pixel for 16 rows; 15 rows are refused.
  if (cellRows == 0 || unitsPerEm_ % cellRows != 0) {
    error = "the em does not divide into " + std::to_string(cellRows) + " scan lines";
    return std::nullopt;
  }
  std::vector<Contour> contours;
  if (!Contours(*glyph, 0, 0, 0, contours, error)) return std::nullopt;
  // Pixel centres in doubled font units, so that they are whole numbers.
  const int32_t pixel = unitsPerEm_ / static_cast<int32_t>(cellRows);
  std::vector<uint8_t> rows(cellRows, 0);
  for (unsigned row = 0; row < cellRows; ++row) {
    // Font y grows upwards, rows downwards. With ascent 1536 and pixel 128, row 0 gives 2944,
    // which is 1472 undoubled: half a pixel below the ascent.
    const int32_t y2 = 2 * ascent_ - (2 * static_cast<int32_t>(row) + 1) * pixel;
    for (int32_t column = 0; column < 8; ++column) {
      const int32_t x2 = (2 * column + 1) * pixel;
      int winding = 0;
      for (const Contour& contour : contours) {
        for (size_t i = 0; i < contour.size(); ++i) {
          const Point a = contour[i];
          const Point b = contour[(i + 1) % contour.size()];
          const int64_t ay = 2 * a.y, by = 2 * b.y;
          // Counting an end on the line as below it makes a corner shared by two edges count once,
          // and skips level edges, so by - ay is never 0 further on.
          if ((ay <= y2) == (by <= y2)) continue;  // the edge does not cross the scan line
          // Where the edge crosses: left of the centre counts, by direction.
          const int64_t cross = (2 * int64_t{b.x} - 2 * int64_t{a.x}) * (y2 - ay) -
                                (int64_t{x2} - 2 * int64_t{a.x}) * (by - ay);
          // cross has the sign of by - ay when the crossing lies right of the centre, so those
          // crossings are counted: rising edges add 1, falling ones take 1 away.
          if (by > ay ? cross > 0 : cross < 0) winding += by > ay ? 1 : -1;
        }
      }
      if (winding != 0) rows[row] |= static_cast<uint8_t>(0x80u >> column);
    }
  }
  return rows;
}

}  // namespace velko
