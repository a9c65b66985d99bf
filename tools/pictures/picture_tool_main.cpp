// Exports a screen picture as a raw .BIN (80 columns of character and
// attribute bytes per row, the format that ANSI viewers call binary text) and
// as a PNG drawn by libansilove with the VGA font and colours.
//
//   velko_picture_tool [--rows N] SOURCE OUT.bin [OUT.png]
//   velko_picture_tool [--rows N] --all OUTPUT-DIR
//
// With OUT.pic instead of OUT.bin the picture is written as an editable
// picture source (for turning a screen dump into a new picture).
//
// SOURCE is a compiled-in picture (image1 ... image8, menu_backdrop), a
// picture source (.pic), or a raw screen dump of 8000 bytes (4000 cells, as
// a headless run's video memory holds them) or 8006 bytes (with the
// ScreenImage header). --rows limits the PNG to the top N rows (default 25,
// what a terminal shows); the .BIN always holds all rows.
#include <ansilove.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "appgen/dialogue/screen_image_data.h"
#include "tools/pictures/picture_source.h"

namespace velko {
namespace {

using Cells = std::vector<uint8_t>;  // 8000 bytes: character, attribute, ...

struct Named {
  const char* name;
  const uint8_t* block;
};

const Named kCompiledIn[] = {
    {"image1", screen_image_data::kImage1},
    {"image2", screen_image_data::kImage2},
    {"image3", screen_image_data::kImage3},
    {"image4", screen_image_data::kImage4},
    {"image5", screen_image_data::kImage5},
    {"image6", screen_image_data::kImage6},
    {"image7", screen_image_data::kImage7},
    {"image8", screen_image_data::kImage8},
    {"menu_backdrop", screen_image_data::kMenuBackdrop},
};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool Load(const std::string& source, Cells& cells) {
  for (const Named& named : kCompiledIn) {
    if (source == named.name) {
      cells.assign(named.block + kScreenImageHeaderSize,
                   named.block + kScreenImageHeaderSize + kScreenImageCellBytes);
      return true;
    }
  }
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    std::cerr << source << ": no such picture or file\n";
    return false;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string bytes = buffer.str();
  if (EndsWith(source, ".pic")) {
    PictureParse parsed = ParsePictureSource(bytes);
    if (auto* error = std::get_if<SourceError>(&parsed)) {
      std::cerr << FormatSourceError(source, *error) << "\n";
      return false;
    }
    const auto image = EncodeScreenImage(std::get<Picture>(parsed));
    cells.assign(image.begin() + kScreenImageHeaderSize, image.end());
    return true;
  }
  if (bytes.size() == kScreenImageCellBytes || bytes.size() == kScreenImageSize) {
    const size_t skip = bytes.size() - kScreenImageCellBytes;
    cells.assign(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end());
    return true;
  }
  std::cerr << source << ": " << bytes.size() << " bytes; a screen dump has "
            << kScreenImageCellBytes << " (or " << kScreenImageSize << " with the header)\n";
  return false;
}

bool WriteBin(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

// libansilove reads the picture from a file, so the PNG is drawn from a
// .BIN of the rows to show.
bool WritePng(const std::string& binPath, const std::string& pngPath) {
  ansilove_ctx context;
  ansilove_options options;
  if (ansilove_init(&context, &options) != 0) return false;
  options.columns = 80;
  options.font = ANSILOVE_FONT_CP437;
  options.bits = 9;  // the VGA's nine-dot character cells
  options.icecolors = false;
  bool ok = ansilove_loadfile(&context, binPath.c_str()) == 0 &&
            ansilove_binary(&context, &options) == 0 &&
            ansilove_savefile(&context, pngPath.c_str()) == 0;
  if (!ok) std::cerr << pngPath << ": " << ansilove_error(&context) << "\n";
  ansilove_clean(&context);
  return ok;
}

// The attribute most blanks have is the picture's background.
uint8_t CommonBlankAttribute(const Cells& cells) {
  int counts[256] = {};
  for (size_t i = 0; i + 1 < cells.size(); i += 2) {
    if (cells[i] == ' ' || cells[i] == 0) ++counts[cells[i + 1]];
  }
  return static_cast<uint8_t>(std::max_element(counts, counts + 256) - counts);
}

bool WriteSource(const Cells& cells, const std::string& path) {
  std::string name;
  const size_t slash = path.find_last_of('/');
  for (char c : path.substr(slash == std::string::npos ? 0 : slash + 1)) {
    if (c == '.') break;
    const bool fits =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    name.push_back(fits ? c : '_');
  }
  const Picture picture = DecodeScreenCells(cells.data(), CommonBlankAttribute(cells), name);
  const std::optional<std::string> source = WritePictureSource(picture);
  if (!source) {
    std::cerr << path << ": the picture has more attributes than a source has keys\n";
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << *source;
  return static_cast<bool>(out);
}

bool Export(const Cells& cells, const std::string& binPath, const std::string& pngPath, int rows) {
  if (EndsWith(binPath, ".pic")) {
    if (!WriteSource(cells, binPath)) return false;
  } else if (!WriteBin(binPath, cells.data(), cells.size())) {
    std::cerr << binPath << ": cannot write\n";
    return false;
  }
  if (pngPath.empty()) return true;
  const std::string shown = pngPath + ".rows.bin";
  if (!WriteBin(shown, cells.data(), static_cast<size_t>(rows) * 160)) return false;
  const bool ok = WritePng(shown, pngPath);
  std::remove(shown.c_str());
  return ok;
}

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int rows = 25;
  if (args.size() >= 2 && args[0] == "--rows") {
    rows = std::atoi(args[1].c_str());
    if (rows < 1 || rows > 50) {
      std::cerr << "--rows takes 1 to 50\n";
      return 2;
    }
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() == 2 && args[0] == "--all") {
    for (const Named& named : kCompiledIn) {
      Cells cells;
      Load(named.name, cells);
      const std::string base = args[1] + "/" + named.name;
      if (!Export(cells, base + ".bin", base + ".png", rows)) return 1;
    }
    return 0;
  }
  if (args.size() != 2 && args.size() != 3) {
    std::cerr << "usage: velko_picture_tool [--rows N] SOURCE OUT.bin|OUT.pic [OUT.png]\n"
                 "       velko_picture_tool [--rows N] --all OUTPUT-DIR\n";
    return 2;
  }
  Cells cells;
  if (!Load(args[0], cells)) return 1;
  return Export(cells, args[1], args.size() == 3 ? args[2] : "", rows) ? 0 : 1;
}

}  // namespace
}  // namespace velko

int main(int argc, char** argv) { return velko::Run(argc, argv); }
