// velko_picture_tool as its users run it: --all into a folder that is not
// there yet, an unknown name, the role menu with its items, and real ANSI art
// (any case of .ans, with and without its SAUCE record) drawn through our
// ANSI device and checked cell by cell against libansilove.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/headless/headless_machine.h"
#include "tests/support/ansilove_reference.h"
#include "tests/support/pty_harness.h"
#include "tests/support/scratch_directory.h"
#include "tools/pictures/ansi_art.h"

namespace velko {
namespace {

namespace fs = std::filesystem;
using e2e::DetachedRun;
using e2e::RunWithoutTerminal;

// Starts the picture tool as a child process without a terminal and judges it by its exit code,
// its error output and the files it leaves in a scratch directory. The .bin files are read as
// 80-column rows of character and attribute bytes, the PNGs through libpng. For ANSI art, ArtFiles
// prepares the inputs, the tool draws each one, and the cells are compared with libansilove's
// drawing of the same text. Each run may take up to 30 seconds.
constexpr e2e::Milliseconds kTimeout{30000};

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The width and height of a PNG, 0 x 0 when it does not decode.
std::pair<int, int> PngSize(const fs::path& path) {
  // libpng's simplified API needs the struct zeroed and the version set before the first call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {0, 0};
  const std::pair<int, int> size{static_cast<int>(image.width), static_cast<int>(image.height)};
  // Only the header was read, so the reader must be released here; in PngPixel
  // png_image_finish_read does that itself.
  png_image_free(&image);
  return size;
}

// The pixel at x, y of a PNG as 0xRRGGBB, or -1 when it does not decode.
long PngPixel(const fs::path& path, int x, int y) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return -1;
  // The format has to be set before PNG_IMAGE_SIZE, which computes the buffer size from it: 3
  // bytes a pixel here.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return -1;
  // x and y count from 0 and must lie inside the image, as nothing checks them. In a 48-pixel
  // icon, (22, 36) is at byte (36 * 48 + 22) * 3 = 5250.
  const uint8_t* pixel = &pixels[(static_cast<size_t>(y) * image.width + x) * 3];
  return long{pixel[0]} << 16 | long{pixel[1]} << 8 | pixel[2];
}

class PictureTool : public ::testing::Test {
 protected:
  // Takes the arguments without the program, whose path is put in front. Callers assert run.status
  // before they read the exit code through it.
  DetachedRun Tool(std::vector<std::string> args) const {
    args.insert(args.begin(), VELKO_PICTURE_TOOL);
    return RunWithoutTerminal(args, kTimeout);
  }
  const test::ScratchDirectory scratch_{"picture-tool"};
  // Initialised from scratch_, so it must stay declared after it.
  const fs::path directory_ = scratch_.Path();
};

const char* const kNames[] = {"image1", "image2", "image3", "image4",        "image5",
                              "image6", "image7", "image8", "menu_backdrop", "role_menu"};

TEST_F(PictureTool, AllMakesItsFolderAndWritesEveryNamedPicture) {
  const fs::path folder = directory_ / "not" / "there";
  const DetachedRun run = Tool({"--all", folder.string()});
  ASSERT_TRUE(run.status);
  EXPECT_EQ(run.status->code, 0) << run.errorOutput;
  for (const char* name : kNames) {
    // 80 * 50 cells of 2 bytes, with no size header in front, unlike the generated C++ arrays.
    EXPECT_EQ(fs::file_size(folder / (std::string(name) + ".bin")), 8000u) << name;
    // 80 columns of 9 pixels by 50 rows of 8; the ANSI art below has rows of 16.
    EXPECT_EQ(PngSize(folder / (std::string(name) + ".png")), std::make_pair(720, 400)) << name;
  }
}

// The icon: the logo's "V" (10 rows of 16 pixels, 14 columns of 9) centred
// on a black square of 160 pixels, so 17 pixels of black at either side.
TEST_F(PictureTool, TheIconIsASquareOfTheTitlesFirstLetterOnBlack) {
  // 16 and 1024 are the smallest and largest sizes taken; the next test has 15 and 1025 refused.
  for (int size : {16, 22, 48, 192, 512, 1024}) {
    const fs::path png = directory_ / ("icon-" + std::to_string(size) + ".png");
    const DetachedRun run = Tool({"--icon", std::to_string(size), png.string()});
    ASSERT_TRUE(run.status);
    ASSERT_EQ(run.status->code, 0) << size << ": " << run.errorOutput;
    EXPECT_EQ(PngSize(png), std::make_pair(size, size));
    EXPECT_EQ(PngPixel(png, 0, 0), 0x000000) << size << ": the padding";
    EXPECT_EQ(PngPixel(png, size - 1, size / 2), 0x000000) << size << ": the padding";
    // The sample is the middle of the block on the 160-pixel square: x = 17 + 6 * 9 + 4 = 75, y =
    // 7 * 16 + 8 = 120. At size 48 that scales to (22, 36). At 16 a column is only 0.9 pixels
    // wide, so no pixel there need be pure light red.
    if (size >= 48) {  // a full block of the V's light red, row 7, column 6
      EXPECT_EQ(PngPixel(png, size * 75 / 160, size * 120 / 160), 0xFF5555) << size;
    }
  }
  // The scratch directory holds nothing but this test's output, so a file with another extension
  // was left by the tool.
  for (const auto& entry : fs::directory_iterator(directory_)) {
    EXPECT_EQ(entry.path().extension(), ".png") << "left behind: " << entry.path();
  }
}

TEST_F(PictureTool, AnIconOfAnotherSizeOrWithoutOneOutputIsAMistake) {
  const std::string png = (directory_ / "icon.png").string();
  const std::vector<std::vector<std::string>> mistakes = {
      {"--icon", "15", png}, {"--icon", "1025", png},    {"--icon", "48x", png},
      {"--icon", "48"},      {"--icon", "48", png, png},
  };
  for (const auto& args : mistakes) {
    const DetachedRun run = Tool(args);
    ASSERT_TRUE(run.status);
    // A mistake in the arguments exits with 2; an unknown picture name, in the next test, with 1.
    EXPECT_EQ(run.status->code, 2) << args.size() << " " << args[1];
    EXPECT_NE(run.errorOutput.find("Usage: "), std::string::npos) << run.errorOutput;
  }
  // All the cases that name an output share this path, so one check after the loop covers them.
  EXPECT_FALSE(fs::exists(png));
}

TEST_F(PictureTool, AnUnknownNameListsTheNamedPictures) {
  const DetachedRun run = Tool({"image9", (directory_ / "x.bin").string()});
  ASSERT_TRUE(run.status);
  EXPECT_EQ(run.status->code, 1);
  // rfind from position 0 finds a match only at the start, so the message must begin with this
  // text.
  EXPECT_EQ(run.errorOutput.rfind("velko_picture_tool: 'image9'", 0), 0u) << run.errorOutput;
  for (const char* name : kNames) {
    EXPECT_NE(run.errorOutput.find(name), std::string::npos) << name << ": " << run.errorOutput;
  }
  EXPECT_FALSE(fs::exists(directory_ / "x.bin"));
}

TEST_F(PictureTool, TheRoleMenuHasItsItemsDrawnWithTheFirstOneChosen) {
  const DetachedRun run = Tool({"role_menu", (directory_ / "menu.bin").string()});
  ASSERT_TRUE(run.status);
  ASSERT_EQ(run.status->code, 0) << run.errorOutput;
  const std::string cells = ReadBytes(directory_ / "menu.bin");
  ASSERT_EQ(cells.size(), 8000u);
  // Characters are the even bytes and attributes the odd ones: column 22 of row 8 is cell 662,
  // with its character at byte 1324 and its attribute at 1325.
  auto text = [&](int column, int row, size_t length) {
    std::string line;
    for (size_t i = 0; i < length; ++i) line += cells[(row * 80 + column + i) * 2];
    return line;
  };
  auto attribute = [&](int column, int row) {
    return static_cast<uint8_t>(cells[(row * 80 + column) * 2 + 1]);
  };
  EXPECT_EQ(text(22, 7, 36), "    VELKO Application Generator!    ");
  EXPECT_EQ(text(22, 8, 18), "Apply To Be A Site");
  // The chosen item is white on blue (0x1F); the unchosen one below is dark grey on light grey
  // (0x78).
  EXPECT_EQ(attribute(22, 8), 0x1F);
  EXPECT_EQ(text(22, 13, 13), "Quit And Save");
  EXPECT_EQ(attribute(22, 13), 0x78);
}

// The art files, and variants of each: the name in capitals, the SAUCE record
// without the end-of-file mark in front of it, and no SAUCE record at all.
struct ArtFile {
  std::string what;
  fs::path path;
  std::string text;  // what both renderers get: the art up to its end
};

// Gives three entries for each original and a fourth when it has a SAUCE record. Without the art
// folder the list is empty and the caller skips its test.
std::vector<ArtFile> ArtFiles(const fs::path& scratch) {
  const fs::path shared = fs::path(VELKO_TESTDATA_DIR) / "ansi-art";
  std::vector<ArtFile> files;
  if (!fs::is_directory(shared)) return files;
  std::vector<fs::path> originals;
  for (const auto& entry : fs::recursive_directory_iterator(shared)) {
    if (entry.path().extension() == ".ans") originals.push_back(entry.path());
  }
  // Directory order is unspecified; sorting keeps the numbers in the artN names the same from run
  // to run.
  std::sort(originals.begin(), originals.end());
  int n = 0;
  for (const fs::path& original : originals) {
    const std::string bytes = ReadBytes(original);
    const std::string text(AnsiArtText(bytes));
    const std::string stem = "art" + std::to_string(++n);
    files.push_back({original.filename().string(), original, text});
    const fs::path capitals = scratch / (stem + ".ANS");
    WriteBytes(capitals, bytes);
    files.push_back({original.filename().string() + " as .ANS", capitals, text});
    const fs::path bare = scratch / (stem + "-bare.ans");
    WriteBytes(bare, text);
    files.push_back({original.filename().string() + " without SAUCE", bare, text});
    if (ReadSauce(bytes).present) {
      const fs::path noMark = scratch / (stem + "-nomark.Ans");
      // The record is the last 128 bytes of the file. Joining it straight to the text leaves out
      // the mark and any comment block.
      WriteBytes(noMark, text + bytes.substr(bytes.size() - 128));
      files.push_back({original.filename().string() + " SAUCE without the mark", noMark, text});
    }
  }
  return files;
}

TEST_F(PictureTool, AnsiArtMatchesLibansiloveCellByCellOnAScreenAsTallAsTheArt) {
  const std::vector<ArtFile> files = ArtFiles(directory_);
  if (files.empty()) GTEST_SKIP() << "no ANSI art at " << VELKO_TESTDATA_DIR;
  // 5 * 3 + 4 = 19; adding or removing an art file means changing this number.
  ASSERT_EQ(files.size(), 19u) << "five files, four of them with SAUCE";
  HeadlessMachine palette;  // the VGA's default colours
  for (const ArtFile& file : files) {
    const fs::path bin = directory_ / "out.bin";
    const fs::path png = directory_ / "out.png";
    const DetachedRun run = Tool({file.path.string(), bin.string(), png.string()});
    ASSERT_TRUE(run.status) << file.what;
    // Each run writes to the same two paths, so stopping at a failure keeps the checks below from
    // reading the previous file's output.
    ASSERT_EQ(run.status->code, 0) << file.what << ": " << run.errorOutput;
    const std::string cells = ReadBytes(bin);
    // A row is 80 cells of 2 bytes, so a remainder would mean a partial row, which the division
    // below would drop.
    ASSERT_EQ(cells.size() % 160, 0u) << file.what;
    const int rows = static_cast<int>(cells.size() / 160);
    EXPECT_EQ(rows, testing::AnsiloveRows(file.text)) << file.what;
    EXPECT_EQ(PngSize(png), std::make_pair(720, rows * 16)) << file.what;
    int differing = 0;
    // The tool was given the whole file but libansilove gets only the art's text, so a tool that
    // drew the SAUCE record would show up as differing cells.
    const std::string report = testing::CompareWithAnsilove(
        file.text, rows,
        [&](int column, int row) {
          // Packs a cell with the character low and the attribute high: 'A' with 0x1E gives
          // 0x1E41. The casts to uint8_t keep bytes from 0x80 up from being sign-extended where
          // char is signed.
          const size_t at = static_cast<size_t>(row * 80 + column) * 2;
          return static_cast<uint16_t>(static_cast<uint8_t>(cells[at]) |
                                       static_cast<uint8_t>(cells[at + 1]) << 8);
        },
        [&](uint8_t colour) { return palette.ColourRgb(colour); }, &differing);
    EXPECT_EQ(differing, 0) << file.what << ":" << report;
  }
}

}  // namespace
}  // namespace velko
