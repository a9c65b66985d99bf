// Cross-check of the interpreter against an independent renderer: real ANSI
// art, and a few short snippets, go through our device into a screen tall
// enough that nothing scrolls, and through libansilove into a PNG. Both are
// compared as pixels, cell by cell: our cells are drawn with the glyphs that
// libansilove itself draws (taken from a sheet it renders of every
// character) in the colours of the emulated VGA. Only behaviour the two
// share is used: no scrolling, no CR without LF, no BEL, BS, FF or tabs.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <ansilove.h>
}

#include "appgen/services/ansi_device.h"
#include "platform/headless/headless_machine.h"

namespace velko {
namespace {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;
constexpr int kColumns = 80;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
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
  if (picture.width == 0) return glyphs;
  for (size_t k = 0; k < order.size(); ++k) {
    const int left = static_cast<int>(k % kColumns) * kGlyphWidth;
    const int top = static_cast<int>(k / kColumns) * kGlyphHeight;
    for (int y = 0; y < kGlyphHeight; ++y) {
      uint8_t bits = 0;
      for (int x = 0; x < kGlyphWidth; ++x) {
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

// Our interpreter on a console whose screen has the given number of rows.
struct OurScreen {
  explicit OurScreen(uint8_t rows) {
    machine.Memory()[0x400 + bios_data::kRowsMinusOne] = static_cast<uint8_t>(rows - 1);
    runtime = std::make_unique<Runtime>(machine);
    console = std::make_unique<Console>(machine, *runtime);
    device = std::make_unique<AnsiDevice>(*console);
    device->StartAnsiDevice();
    console->SetTextAttr(0x07);
  }
  HeadlessMachine machine;
  std::unique_ptr<Runtime> runtime;
  std::unique_ptr<Console> console;
  std::unique_ptr<AnsiDevice> device;
};

// Feeds bytes to our device and compares the result with libansilove's
// picture. Returns a description of up to ten differing cells, empty when
// every cell matches.
std::string Compare(const std::string& bytes, int* differing) {
  const GlyphSheet& glyphs = Glyphs();
  const Picture theirs = RenderWithAnsilove(bytes);
  *differing = -1;
  if (theirs.width != kColumns * kGlyphWidth) return "libansilove drew no picture";
  const int theirRows = theirs.height / kGlyphHeight;
  const int rows = theirRows + 2;  // room for the final line feed, and a blank row under it
  if (rows > 255) return "too tall for the emulated screen";
  OurScreen ours(static_cast<uint8_t>(rows));
  // Several write operations of uneven size, as a program would send them.
  for (size_t at = 0; at < bytes.size(); at += 97) {
    ours.device->AnsiOutput().Write(std::string_view(bytes).substr(at, 97));
  }
  std::ostringstream report;
  *differing = 0;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const uint16_t cell =
          ours.machine.Cell(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
      const uint8_t ch = cell & 0xFF;
      const uint8_t attribute = cell >> 8;
      const uint32_t fg = ours.machine.ColourRgb(attribute & 0x0F);
      const uint32_t bg = ours.machine.ColourRgb((attribute >> 4) & 0x07);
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
      if (!same && ++*differing <= 10) {
        report << " cell " << column << "," << row << " (ours: char " << int(ch) << " attr 0x"
               << std::hex << int(attribute) << std::dec << ")";
      }
    }
  }
  return report.str();
}

std::filesystem::path ArtDirectory() {
  return std::filesystem::path(VELKO_TESTDATA_DIR) / "ansi-art";
}

std::string ReadUpToEndOfFileMark(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t mark = bytes.find('\x1A');
  return mark == std::string::npos ? bytes : bytes.substr(0, mark);
}

TEST(AnsiArtCrossCheck, TheGlyphSheetHasEveryDrawableCharacter) {
  int known = 0;
  for (bool k : Glyphs().known) known += k ? 1 : 0;
  EXPECT_EQ(known, 251);
  EXPECT_NE(Glyphs().rows[0xDB][8], 0) << "the full block has pixels";
  EXPECT_EQ(Glyphs().rows[' '][8], 0);
}

TEST(AnsiArtCrossCheck, RealArtMatchesCellByCell) {
  const std::filesystem::path directory = ArtDirectory();
  if (!std::filesystem::is_directory(directory)) {
    GTEST_SKIP() << "no ANSI art at " << directory
                 << " (the shared test data sits beside the repository)";
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    if (entry.path().extension() == ".ans") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 5u);
  for (const auto& file : files) {
    int differing = 0;
    const std::string report = Compare(ReadUpToEndOfFileMark(file), &differing);
    EXPECT_EQ(differing, 0) << file.filename() << ":" << report;
  }
}

TEST(AnsiArtCrossCheck, SnippetsMatchCellByCell) {
  const std::string snippets[] = {
      "\x1B[0;1;33;44mYellow on blue\x1B[0m plain\r\n\x1B[31mred \x1B[1mbright red\x1B[0m\r\n"
      "\x1B[42;30mblack on green\x1B[40;37m grey\r\n",
      "abc\x1B[5Cdef\r\n\x1B[2Bxyz\x1B[1A\x1B[3Dq\r\n\x1B[70Cend\r\n",
      "\x1B[3;10HX\x1B[1;1HY\x1B[;20HZ\x1B[5HW\x1B[H!\x1B[6;1H",
      std::string(80, '=') + "\r\nafter a full row\r\n" + std::string(79, '-') + "|\r\n",
      "12345\x1B[s\r\nabc\x1B[uX\r\n\r\n",
      "\x1B[1;32;41mAB\x1B[7mCD\x1B[0mEF\r\n\x1B[35;46m\x01\x02\x03\x04\x05\x06\x0B\x0E\x1F\x7F"
      "\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF\x1B[0m\r\n",
  };
  for (const std::string& snippet : snippets) {
    int differing = 0;
    const std::string report = Compare(snippet, &differing);
    EXPECT_EQ(differing, 0) << report;
  }
}

// The comparison itself must see a difference of one cell.
TEST(AnsiArtCrossCheck, AOneCellDifferenceIsSeen) {
  int differing = 0;
  // ESC [ K clears to the end of the line here; libansilove skips it.
  Compare("abcdef\x1B[3D\x1B[K\r\n", &differing);
  EXPECT_EQ(differing, 3);
}

}  // namespace
}  // namespace velko
