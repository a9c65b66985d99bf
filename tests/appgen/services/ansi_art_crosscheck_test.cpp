// Cross-check of the interpreter against an independent renderer: real ANSI
// art, and a few short snippets, go through our device into a screen tall
// enough that nothing scrolls, and through libansilove into a PNG; the two
// are compared cell by cell (tests/support/ansilove_reference.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "appgen/services/ansi_device.h"
#include "platform/headless/headless_machine.h"
#include "tests/support/ansilove_reference.h"

namespace velko {
namespace {

// Our interpreter on a console whose screen has the given number of rows.
struct OurScreen {
  explicit OurScreen(uint8_t rows) {
    machine.SetRows(rows);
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
  // Room for the final line feed, and a blank row under it.
  const int rows = testing::AnsiloveRows(bytes) + 2;
  *differing = -1;
  if (rows > 255) return "too tall for the emulated screen";
  OurScreen ours(static_cast<uint8_t>(rows));
  // Several write operations of uneven size, as a program would send them.
  for (size_t at = 0; at < bytes.size(); at += 97) {
    ours.device->AnsiOutput().Write(std::string_view(bytes).substr(at, 97));
  }
  return testing::CompareWithAnsilove(
      bytes, rows,
      [&](int column, int row) {
        return ours.machine.Cell(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
      },
      [&](uint8_t colour) { return ours.machine.ColourRgb(colour); }, differing);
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
  EXPECT_EQ(testing::KnownGlyphs(), 251);
  EXPECT_TRUE(testing::GlyphRowHasPixels(0xDB, 8)) << "the full block has pixels";
  EXPECT_FALSE(testing::GlyphRowHasPixels(' ', 8));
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
