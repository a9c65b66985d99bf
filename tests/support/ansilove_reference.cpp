/*
 * Checks a screen of character cells pixel by pixel against the picture libansilove draws from the
 * same ANSI bytes. The glyph shapes come from libansilove too: a sheet of characters is rendered
 * once, cut into bitmaps and kept for the life of the process. Each cell is then painted from its
 * bitmap and the caller's colours and compared with the rendered picture, so a difference points
 * at characters, positions or colours, not at the font.
 */
#include "tests/support/ansilove_reference.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <vector>

extern "C" {
#include <ansilove.h>
}

namespace velko::testing {
namespace {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;
constexpr int kColumns = 80;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  // No bounds check: x must be below width and y below height.
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Renders ANSI bytes with libansilove (80 columns, the IBM PC font, 8-pixel
// cells) and decodes the PNG it produces.
Picture RenderWithAnsilove(const std::string& bytes) {
  ansilove_ctx ctx;
  ansilove_options options;
  EXPECT_EQ(ansilove_init(&ctx, &options), 0);
  options.columns = kColumns;
  options.font = ANSILOVE_FONT_CP437;
  options.bits = 8;
  std::vector<uint8_t> data(bytes.begin(), bytes.end());
  ctx.buffer = data.data();
  ctx.length = data.size();
  ctx.maplen = 0;
  const int rendered = ansilove_ansi(&ctx, &options);
  EXPECT_EQ(rendered, 0) << ansilove_error(&ctx);
  Picture picture;
  if (rendered == 0) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, ctx.png.buffer, ctx.png.length) != 0) {
      // Three bytes a pixel, and the row stride of 0 below means rows without padding, so pixels
      // ends up in the plain row order At() relies on. Bytes 55 FF FF become 0x55FFFF.
      image.format = PNG_FORMAT_RGB;
      std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
      if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0) {
        picture.width = static_cast<int>(image.width);
        picture.height = static_cast<int>(image.height);
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
          picture.pixels.push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
        }
      }
    }
    EXPECT_GT(picture.width, 0) << "the PNG did not decode";
  }
  ctx.buffer = static_cast<uint8_t*>(MAP_FAILED);  // ours, not a mapping to undo
  ansilove_clean(&ctx);
  return picture;
}

// libansilove's glyphs: one bit per pixel, row by row, for every character
// it draws. It interprets 9, 10, 13, 26 and 27, so those have none.
struct GlyphSheet {
  std::array<std::array<uint8_t, kGlyphHeight>, 256> rows{};
  std::array<bool, 256> known{};
};

GlyphSheet LoadGlyphSheet() {
  std::string sheet = "\x1B[0m";
  std::vector<int> order;
  for (int ch = 0; ch < 256; ++ch) {
    if (ch == 9 || ch == 10 || ch == 13 || ch == 26 || ch == 27) continue;
    sheet += static_cast<char>(ch);
    order.push_back(ch);
  }
  const Picture picture = RenderWithAnsilove(sheet);
  GlyphSheet glyphs;
  // After a failed render no glyph is known, so every cell compared later counts as different.
  if (picture.width == 0) return glyphs;
  for (size_t k = 0; k < order.size(); ++k) {
    // The sheet wraps after 80 characters. Character 100 is entry 95, as five before it are
    // skipped: column 15 of the second row, so left is 120 and top 16.
    const int left = static_cast<int>(k % kColumns) * kGlyphWidth;
    const int top = static_cast<int>(k / kColumns) * kGlyphHeight;
    for (int y = 0; y < kGlyphHeight; ++y) {
      uint8_t bits = 0;
      for (int x = 0; x < kGlyphWidth; ++x) {
        // The sheet is drawn on black, so a pixel that isn't 0 belongs to the glyph. Bit 0x80 is
        // the leftmost pixel.
        if (picture.At(left + x, top + y) != 0) bits = static_cast<uint8_t>(bits | (0x80 >> x));
      }
      glyphs.rows[order[k]][y] = bits;
    }
    glyphs.known[order[k]] = true;
  }
  return glyphs;
}

const GlyphSheet& Glyphs() {
  static const GlyphSheet sheet = LoadGlyphSheet();
  return sheet;
}

}  // namespace

std::string CompareWithAnsilove(const std::string& bytes, int rows, const CellAt& cellAt,
                                const ColourOf& colourOf, int* differing) {
  const GlyphSheet& glyphs = Glyphs();
  const Picture theirs = RenderWithAnsilove(bytes);
  *differing = -1;
  // Here *differing stays -1, which tells a failed render from a count of 0.
  if (theirs.width != kColumns * kGlyphWidth) return "libansilove drew no picture";
  const int theirRows = theirs.height / kGlyphHeight;
  std::ostringstream report;
  *differing = 0;
  // Runs over the taller of the two pictures; rows missing on either side count as black, so extra
  // rows differ only where something shows.
  for (int row = 0; row < std::max(rows, theirRows); ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const uint16_t cell = row < rows ? cellAt(column, row) : 0;
      const uint8_t ch = cell & 0xFF;
      // A cell of 0x1F41 is character 0x41 with foreground 15 and background 1. The attribute's
      // top bit is ignored.
      const uint8_t attribute = cell >> 8;
      const uint32_t fg = row < rows ? colourOf(attribute & 0x0F) : 0u;
      const uint32_t bg = row < rows ? colourOf((attribute >> 4) & 0x07) : 0u;
      bool same = glyphs.known[ch];
      for (int y = 0; same && y < kGlyphHeight; ++y) {
        for (int x = 0; same && x < kGlyphWidth; ++x) {
          const uint32_t mine = (glyphs.rows[ch][y] & (0x80 >> x)) != 0 ? fg : bg;
          const uint32_t theirsPixel =
              row < theirRows ? theirs.At(column * kGlyphWidth + x, row * kGlyphHeight + y)
                              : 0u;  // below their picture: black
          same = mine == theirsPixel;
        }
      }
      // Every differing cell is counted, but only the first ten are described.
      if (!same && ++*differing <= 10) {
        report << " cell " << column << "," << row << " (ours: char " << int(ch) << " attr 0x"
               << std::hex << int(attribute) << std::dec << ")";
      }
    }
  }
  return report.str();
}

// 0 when the render fails, since the picture then keeps its height of 0.
int AnsiloveRows(const std::string& bytes) {
  return RenderWithAnsilove(bytes).height / kGlyphHeight;
}

int KnownGlyphs() {
  int known = 0;
  for (bool k : Glyphs().known) known += k ? 1 : 0;
  return known;
}

// False as well for characters without a known glyph, whose rows stay 0; row must be 0 to 15.
bool GlyphRowHasPixels(uint8_t character, int row) { return Glyphs().rows[character][row] != 0; }

}  // namespace velko::testing
