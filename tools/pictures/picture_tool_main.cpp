// Exports a screen picture as a raw .BIN (80 columns of character and
// attribute bytes per row, the format that ANSI viewers call binary text) and
// as a PNG drawn by libansilove with the VGA font and colours, or as an
// editable picture source (.pic). The pictures come from the program itself
// (the compiled-in ones, a screen of a headless run), from files (picture
// sources, screen dumps) or from ANSI art, which is drawn through appgen's
// own ANSI device, so that artists see their art in the kit's exact look.
// It also draws the kit's icon: the title's first logo letter in its frame.
#include <ansilove.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "appgen/dialogue/screen_image_data.h"
#include "platform/common/command_line.h"
#include "tools/pictures/ansi_art.h"
#include "tools/pictures/appgen_screens.h"
#include "tools/pictures/picture_source.h"
#include "tools/pictures/square_icon.h"

namespace velko {
namespace {

// 80 cells of two bytes, character and attribute.
constexpr int kRowBytes = 160;
constexpr int kTerminalRows = 25;  // what a terminal shows of a picture

// The icon: the title's "V" in its frame, the first of the logo's letters,
// 14 columns by 10 rows from the top-left corner.
constexpr int kIconColumns = 14;
// Ten rows of 16 pixels and 14 columns of 9 make a logo of 126 by 160 pixels, which is why it has
// to be made square.
constexpr int kIconRows = 10;
constexpr int kSmallestIcon = 16;
constexpr int kLargestIcon = 1024;

// Run asks for these options by their long names, so a name changed here must change there too.
constexpr CommandLineOption kOptions[] = {
    {"rows", 'r', "N", "draw only the top N rows in the PNG"},
    {"all", 'a', "DIR", "export every named picture into DIR (made if missing)"},
    {"icon", 'i', "SIZE", "draw the kit's icon, SIZE by SIZE pixels, as OUTPUT.png"},
    kHelpOption,
    kVersionOption,
};

// The help text spells out the picture names and the limits (254 rows, 25 rows, 16 to 1024 pixels)
// as plain words; they do not follow the constants and the table by themselves. The cap of 3
// operands is set here, while Run checks for too few.
constexpr ProgramDescription kProgram{
    .name = "velko_picture_tool",
    .about =
        "Exports SOURCE as OUTPUT.bin (80 columns of character and attribute bytes per\n"
        "row, as ANSI viewers read binary text) and OUTPUT.png, drawn in the VGA font\n"
        "and colours; with OUTPUT.pic instead, as an editable picture source.\n"
        "\n"
        "SOURCE is one of the named pictures: image1 ... image8 and menu_backdrop\n"
        "(compiled into appgen), role_menu (the menu as a headless appgen run shows\n"
        "it, items drawn); or a file: a picture source (.pic), a raw screen dump of\n"
        "8000 bytes (8006 with the picture header), or ANSI art (.ans in any case,\n"
        "with or without a SAUCE record), drawn through appgen's own ANSI device on a\n"
        "screen as tall as the art (up to 254 rows), so nothing scrolls away.\n"
        "The PNG of a screen shows its top 25 rows, as a terminal does; that of ANSI\n"
        "art all of its rows.\n"
        "\n"
        "With --icon SIZE, the only operand is OUTPUT.png: the title's first logo\n"
        "letter in its frame, drawn in the VGA font and colours, centred on black and\n"
        "scaled to a square of SIZE pixels (16 to 1024).\n",
    .options = kOptions,
    .operands = "[SOURCE OUTPUT.bin|OUTPUT.pic [OUTPUT.png] | OUTPUT.png]",
    .maxOperands = 3,
    .footer =
        "\nExit status: 0 when everything was written, 1 when a source or an output\n"
        "failed, 2 for a mistake on the command line.\n",
};

// A screen: rows of 80 cells, character and attribute bytes.
struct Screen {
  // Cells only, with no picture header; the loaders cut it off.
  std::vector<uint8_t> cells;
  int pngRows = kTerminalRows;  // the rows the PNG shows unless --rows says otherwise
  int Rows() const { return static_cast<int>(cells.size() / kRowBytes); }
};

// One name that can be given as SOURCE, with the place its cells come from.
struct Named {
  const char* name;
  const uint8_t* block;  // a compiled-in ScreenImage, or nullptr for a screen of a run
};

// Load looks here before it looks for a file, so a file called image1 is reached only by a path
// such as ./image1. The order is also that of the --all export and of the list in the error
// message.
const Named kNamed[] = {
    {"image1", screen_image_data::kImage1},
    {"image2", screen_image_data::kImage2},
    {"image3", screen_image_data::kImage3},
    {"image4", screen_image_data::kImage4},
    {"image5", screen_image_data::kImage5},
    {"image6", screen_image_data::kImage6},
    {"image7", screen_image_data::kImage7},
    {"image8", screen_image_data::kImage8},
    {"menu_backdrop", screen_image_data::kMenuBackdrop},
    {"role_menu", nullptr},
};

// Compares case, so ".PIC" is not taken for a picture source, whereas IsAnsiArtPath accepts any
// case. The size test keeps the subtraction from wrapping around.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string NamedList() {
  std::string list;
  for (const Named& named : kNamed) list += std::string(list.empty() ? "" : ", ") + named.name;
  return list;
}

// Does the loading and the writing. Its methods print a failure where it is found and hand back
// false, nothing or 1, so callers pass the result on without a second message; WriteBin is the
// exception and leaves the message to its caller.
class Tool {
 public:
  explicit Tool(std::string name) : name_(std::move(name)) {}

  // A message on standard error under the tool's name.
  bool Fail(const std::string& message) const {
    std::cerr << name_ << ": " << message << "\n";
    // The constant false lets a bool method report and leave in one statement.
    return false;
  }

  // Tries the named pictures first, then a file, which is judged by its ending (.ans, .pic) and
  // failing that by its size alone.
  std::optional<Screen> Load(const std::string& source) const {
    for (const Named& named : kNamed) {
      if (source != named.name) continue;
      Screen screen;
      if (named.block == nullptr) {
        // This one is not stored: the program is run headless each time it is asked for.
        screen.cells = RoleMenuScreen();
      } else {
        screen.cells.assign(named.block + kScreenImageHeaderSize,
                            named.block + kScreenImageHeaderSize + kScreenImageCellBytes);
      }
      return screen;
    }
    std::ifstream in(source, std::ios::binary);
    if (!in) {
      Fail("'" + source + "' is neither a named picture nor a file that can be read; the named " +
           "pictures are " + NamedList());
      return std::nullopt;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    if (IsAnsiArtPath(source)) return LoadAnsiArt(source, bytes);
    Screen screen;
    if (EndsWith(source, ".pic")) {
      PictureParse parsed = ParsePictureSource(bytes);
      if (auto* error = std::get_if<SourceError>(&parsed)) {
        Fail(FormatSourceError(source, *error));
        return std::nullopt;
      }
      // Encoding settles the background cells, which have no attribute of their own until the
      // picture's blank is filled in.
      const auto image = EncodeScreenImage(std::get<Picture>(parsed));
      screen.cells.assign(image.begin() + kScreenImageHeaderSize, image.end());
      return screen;
    }
    if (bytes.size() == kScreenImageCellBytes || bytes.size() == kScreenImageSize) {
      // Zero for a bare dump and the header's length for one with a header, so the cells are the
      // last 8000 bytes in both cases.
      const size_t skip = bytes.size() - kScreenImageCellBytes;
      screen.cells.assign(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end());
      return screen;
    }
    Fail(source + ": " + std::to_string(bytes.size()) + " bytes; a screen dump has " +
         std::to_string(kScreenImageCellBytes) + " (or " + std::to_string(kScreenImageSize) +
         " with the header), and ANSI art ends in .ans");
    return std::nullopt;
  }

  bool Export(const Screen& screen, const std::string& outPath, const std::string& pngPath,
              std::optional<int> rows) const {
    // The first output goes by its ending, and anything but .pic is written as raw cells.
    // WriteSource reports its own failures, WriteBin does not, hence the two forms.
    if (EndsWith(outPath, ".pic")) {
      if (!WriteSource(screen, outPath)) return false;
    } else if (!WriteBin(outPath, screen.cells.data(), screen.cells.size())) {
      return Fail(outPath + ": cannot write");
    }
    // An empty path means that no PNG was asked for.
    if (pngPath.empty()) return true;
    // Never more rows than the screen has, or the write below would read past its cells. A 50-row
    // screen shows 25 rows by default and 50 with --rows 60; 10 rows of art stay 10 with --rows
    // 25.
    const int shown = std::min(rows.value_or(screen.pngRows), screen.Rows());
    // A scratch file beside the PNG: whatever has this name is overwritten, then deleted.
    const std::string rowsPath = pngPath + ".rows.bin";
    if (!WriteBin(rowsPath, screen.cells.data(), static_cast<size_t>(shown) * kRowBytes)) {
      return Fail(rowsPath + ": cannot write");
    }
    // The result is kept until the scratch file is gone, so it is removed after a failure as well.
    const bool ok = WritePng(rowsPath, pngPath);
    std::remove(rowsPath.c_str());
    return ok;
  }

  // The logo's cells drawn by libansilove at 9 by 16 pixels a cell, made
  // square and scaled.
  bool ExportIcon(int size, const std::string& pngPath) const {
    std::vector<uint8_t> cells;
    const uint8_t* title = screen_image_data::kImage1 + kScreenImageHeaderSize;
    for (int row = 0; row < kIconRows; ++row) {
      // Takes the first 28 of each row's 160 bytes. The block becomes a picture 14 columns wide,
      // 280 bytes in all, and DrawCells must be told that same width.
      cells.insert(cells.end(), title + row * kRowBytes,
                   title + row * kRowBytes + kIconColumns * 2);
    }
    const std::string cellsPath = pngPath + ".logo.bin";
    if (!WriteBin(cellsPath, cells.data(), cells.size())) return Fail(cellsPath + ": cannot write");
    std::optional<RgbImage> logo = DrawCells(cellsPath, kIconColumns, pngPath);
    // Removed before the result is looked at, so a failed drawing leaves no scratch file either.
    std::remove(cellsPath.c_str());
    if (!logo) return false;
    const RgbImage icon = SquareIcon(*logo, size);
    // libpng's simplified interface wants the structure zeroed and the version set before the
    // first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(icon.width);
    image.height = static_cast<png_uint_32>(icon.height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 means that the pixel rows follow each other without padding. The call
    // returns 0 on failure and leaves the reason in image.message.
    if (png_image_write_to_file(&image, pngPath.c_str(), 0, icon.pixels.data(), 0, nullptr) == 0) {
      return Fail(pngPath + ": " + image.message);
    }
    return true;
  }

  int ExportAll(const std::string& directory, std::optional<int> rows) const {
    std::error_code error;
    // With an error code this does not throw for a directory that cannot be made, and one that
    // exists already is no error.
    std::filesystem::create_directories(directory, error);
    if (error) {
      Fail(directory + ": " + error.message());
      return 1;
    }
    for (const Named& named : kNamed) {
      const std::optional<Screen> screen = Load(named.name);
      const std::string base = (std::filesystem::path(directory) / named.name).string();
      // The first failure ends the export; pictures written before it stay in the directory.
      if (!screen || !Export(*screen, base + ".bin", base + ".png", rows)) return 1;
    }
    return 0;
  }

 private:
  std::optional<Screen> LoadAnsiArt(const std::string& source, const std::string& bytes) const {
    const SauceRecord sauce = ReadSauce(bytes);
    // The record's width only leads to a warning and the art is drawn all the same. Without a
    // record, or with no width in it, columns is 0 and nothing is said.
    if (sauce.columns > 80) {
      std::cerr << name_ << ": " << source << ": " << sauce.columns
                << " columns wide; the screen has 80, so its lines wrap\n";
    }
    auto drawn = DrawAnsiArt(AnsiArtText(bytes));
    if (auto* error = std::get_if<std::string>(&drawn)) {
      Fail(source + ": " + *error);
      return std::nullopt;
    }
    AnsiArtScreen& art = std::get<AnsiArtScreen>(drawn);
    Screen screen;
    screen.cells = std::move(art.cells);
    // Replaces the terminal's 25 rows, so the PNG shows the whole art unless --rows asks for less.
    screen.pngRows = art.rows;
    return screen;
  }

  static bool WriteBin(const std::string& path, const uint8_t* data, size_t size) {
    // If the file does not open, the stream is already in a failed state and the write does
    // nothing, so the one test at the end covers that too.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
  }

  // libansilove reads the picture from a file, so the PNG is drawn from a
  // .BIN of the rows to show.
  bool WritePng(const std::string& binPath, const std::string& pngPath) const {
    ansilove_ctx context;
    ansilove_options options;
    // The init call sets up both structures, so the options have to be filled in after it.
    if (ansilove_init(&context, &options) != 0)
      return Fail(pngPath + ": libansilove did not start");
    options.columns = 80;
    options.font = ANSILOVE_FONT_CP437;
    options.bits = 9;  // the VGA's nine-dot character cells
    // Bit 7 of an attribute is then not read as a bright background.
    options.icecolors = false;
    // Load, draw and save depend on each other in this order, and the first failure skips the
    // rest.
    const bool ok = ansilove_loadfile(&context, binPath.c_str()) == 0 &&
                    ansilove_binary(&context, &options) == 0 &&
                    ansilove_savefile(&context, pngPath.c_str()) == 0;
    // The error text comes from the context, so it is fetched before the context is cleaned.
    if (!ok) Fail(pngPath + ": " + ansilove_error(&context));
    ansilove_clean(&context);
    return ok;
  }

  // A .BIN of the given width drawn by libansilove, decoded to RGB.
  std::optional<RgbImage> DrawCells(const std::string& binPath, int columns,
                                    const std::string& forPath) const {
    ansilove_ctx context;
    ansilove_options options;
    if (ansilove_init(&context, &options) != 0) {
      Fail(forPath + ": libansilove did not start");
      return std::nullopt;
    }
    // Must match the width the file was written with, or the rows would run into each other.
    options.columns = static_cast<int16_t>(columns);
    options.font = ANSILOVE_FONT_CP437;
    options.bits = 9;
    options.icecolors = false;
    // Stays empty on failure, which lets both outcomes share the cleanup below.
    std::optional<RgbImage> drawn;
    if (ansilove_loadfile(&context, binPath.c_str()) != 0 ||
        ansilove_binary(&context, &options) != 0) {
      Fail(forPath + ": " + ansilove_error(&context));
    } else {
      // The PNG lies in the context's own buffer, so it is decoded before the context is cleaned.
      drawn = DecodePng(context.png.buffer, static_cast<size_t>(context.png.length), forPath);
    }
    ansilove_clean(&context);
    return drawn;
  }

  std::optional<RgbImage> DecodePng(const uint8_t* data, size_t size,
                                    const std::string& forPath) const {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Reads only the PNG's header, which gives the width and height needed to size the buffer.
    if (png_image_begin_read_from_memory(&image, data, size) == 0) {
      Fail(forPath + ": " + image.message);
      return std::nullopt;
    }
    // Has to be set before PNG_IMAGE_SIZE, which works from the format: a logo of 126 by 160
    // pixels at 3 bytes each needs 60480 bytes.
    image.format = PNG_FORMAT_RGB;
    RgbImage rgb{static_cast<int>(image.width), static_cast<int>(image.height),
                 std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
    if (png_image_finish_read(&image, nullptr, rgb.pixels.data(), 0, nullptr) == 0) {
      Fail(forPath + ": " + image.message);
      png_image_free(&image);
      return std::nullopt;
    }
    return rgb;
  }

  // The attribute most blanks have is the picture's background.
  static uint8_t CommonBlankAttribute(const std::vector<uint8_t>& cells) {
    // Tallies the attributes of spaces and zero characters. On a tie the lowest attribute wins, as
    // max_element returns the first maximum, and a screen without blanks gives 0.
    int counts[256] = {};
    for (size_t i = 0; i + 1 < cells.size(); i += 2) {
      if (cells[i] == ' ' || cells[i] == 0) ++counts[cells[i + 1]];
    }
    return static_cast<uint8_t>(std::max_element(counts, counts + 256) - counts);
  }

  // A picture source holds one 50-row screen: shorter art is filled up with
  // blank rows, taller art does not fit.
  bool WriteSource(const Screen& screen, const std::string& path) const {
    if (screen.cells.size() > kScreenImageCellBytes) {
      return Fail(path + ": a picture source holds 50 rows, the picture has " +
                  std::to_string(screen.Rows()));
    }
    std::vector<uint8_t> cells = screen.cells;
    // Chosen from the art alone, before the filling below adds blanks that would sway the count.
    const uint8_t blank = CommonBlankAttribute(cells);
    // Art of 10 rows has 1600 bytes and gets 3200 more cells. They are in the blank attribute, so
    // DecodeScreenCells turns them into background.
    while (cells.size() < kScreenImageCellBytes) {
      cells.push_back(' ');
      cells.push_back(blank);
    }
    std::string name;
    // The picture is named after the file, from the last slash to the first dot, with other
    // characters as underscores: art/my-logo.v2.pic gives my_logo.
    const size_t slash = path.find_last_of('/');
    for (char c : path.substr(slash == std::string::npos ? 0 : slash + 1)) {
      if (c == '.') break;
      const bool fits =
          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      name.push_back(fits ? c : '_');
    }
    const Picture picture = DecodeScreenCells(cells.data(), blank, name);
    const std::optional<std::string> source = WritePictureSource(picture);
    // Tested before the output is opened, so a picture that cannot be written as a source does not
    // truncate a file that is there.
    if (!source) return Fail(path + ": the picture has more attributes than a source has keys");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << *source;
    if (!out) return Fail(path + ": cannot write");
    return true;
  }

  std::string name_;
};

// Picks one of three jobs, with --icon going before --all and both before SOURCE and OUTPUT, and
// returns the exit status. The code after each usage error counts on ExitWithUsageError not
// returning, for instance when it reads the operands.
int Run(int argc, char** argv) {
  const CommandLine line = ReadCommandLine(kProgram, argc, argv);
  const Tool tool(line.programName);
  std::optional<int> rows;
  if (line.Has("rows")) {
    const std::string text = line.Argument("rows");
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Text after the digits, as in "12x", leaves end short of the terminator. A number too large
    // for long comes back as the largest long and fails the range test, so the cast to int below
    // loses nothing. The top is 254, the most rows a loaded picture can have.
    if (text.empty() || *end != '\0' || value < 1 || value > kTallestAnsiArt) {
      ExitWithUsageError(kProgram, line.programName,
                         "--rows takes a number of rows from 1 to " +
                             std::to_string(kTallestAnsiArt) + ", not '" + text + "'");
    }
    rows = static_cast<int>(value);
  }
  if (line.Has("icon")) {
    const std::string text = line.Argument("icon");
    char* end = nullptr;
    const long size = std::strtol(text.c_str(), &end, 10);
    // The same test as for --rows, with the icon's own limits.
    if (text.empty() || *end != '\0' || size < kSmallestIcon || size > kLargestIcon) {
      ExitWithUsageError(kProgram, line.programName,
                         "--icon takes a size from " + std::to_string(kSmallestIcon) + " to " +
                             std::to_string(kLargestIcon) + " pixels, not '" + text + "'");
    }
    if (line.operands.size() != 1) {
      ExitWithUsageError(kProgram, line.programName, "--icon takes one operand, OUTPUT.png");
    }
    return tool.ExportIcon(static_cast<int>(size), line.operands[0]) ? 0 : 1;
  }
  if (line.Has("all")) {
    if (!line.operands.empty()) {
      ExitWithUsageError(kProgram, line.programName,
                         "--all takes no SOURCE or OUTPUT: '" + line.operands[0] + "'");
    }
    return tool.ExportAll(line.Argument("all"), rows);
  }
  // Only the lower bound needs a check here, as the upper one is maxOperands in kProgram.
  if (line.operands.size() < 2) {
    ExitWithUsageError(kProgram, line.programName,
                       line.operands.empty() ? "no SOURCE and OUTPUT given"
                                             : "no OUTPUT given for '" + line.operands[0] + "'");
  }
  const std::optional<Screen> screen = tool.Load(line.operands[0]);
  if (!screen) return 1;
  const std::string png = line.operands.size() == 3 ? line.operands[2] : "";
  return tool.Export(*screen, line.operands[1], png, rows) ? 0 : 1;
}

}  // namespace
}  // namespace velko

int main(int argc, char** argv) { return velko::Run(argc, argv); }
