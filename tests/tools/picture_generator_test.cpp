// The generator as the build runs it: a fault in a source makes it fail and
// say where, and good sources give one C++ file per picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/scratch_directory.h"

namespace velko {
namespace {

namespace fs = std::filesystem;

// Runs the generator through the shell on small sources written into a scratch directory, then
// checks its status, its error text and the C++ files in out. The constructor lays down a frame
// and a form 2, so a test adds just the picture it is about. Generate overwrites errors on each
// call, so it describes the latest run.
class PictureGeneratorTest : public ::testing::Test {
 protected:
  PictureGeneratorTest() {
    fs::create_directories(dir / "out");
    Write("frame.pic", "picture frame\nsize 80 50\n");
    Write("forms.txt", "form 2\nblank 0F\n");
  }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Runs the generator; returns its exit status and leaves stderr in errors.
  int Generate(const std::string& pictures) {
    const std::string command = std::string(VELKO_PICTURE_GENERATOR) + " " +
                                (dir / "out").string() + " " + (dir / "frame.pic").string() + " " +
                                (dir / "forms.txt").string() + " " + pictures + " 2>" +
                                (dir / "errors").string();
    // On POSIX this is a wait status, where exit code 1 reads as 256, so callers compare it with 0
    // only.
    const int status = std::system(command.c_str());
    errors = Read(dir / "errors");
    return status;
  }

  const test::ScratchDirectory scratch_{"picture-generator"};
  const fs::path dir = scratch_.Path();
  std::string errors;
};

TEST_F(PictureGeneratorTest, ABadCharacterFailsTheBuildNamingItsPlace) {
  // 10 spaces, the euro sign and 69 spaces make 80 characters between the bars. The bar is source
  // column 1, so the sign is at 12, which is picture column 10 counted from 0.
  std::string row = "|" + std::string(10, ' ') + "\xE2\x82\xAC" + std::string(69, ' ') + "|\n";
  Write("bad.pic",
        "picture bad\nsize 80 50\nchars 5\n" + row + "attrs 5\n|" + std::string(80, ' ') + "|\n");
  EXPECT_NE(Generate((dir / "bad.pic").string()), 0);
  EXPECT_NE(errors.find("bad.pic:4:12: picture row 5, column 10: character U+20AC has no CP437 "
                        "form"),
            std::string::npos)
      << errors;
  EXPECT_FALSE(fs::exists(dir / "out" / "bad.cpp"));
}

TEST_F(PictureGeneratorTest, AWrongSizeFailsTheBuildNamingItsPlace) {
  Write("small.pic", "picture small\n\nsize 80 25\n");
  EXPECT_NE(Generate((dir / "small.pic").string()), 0);
  EXPECT_NE(errors.find("small.pic:3:9: wrong size"), std::string::npos) << errors;
}

TEST_F(PictureGeneratorTest, GoodSourcesGiveOneArrayPerPicture) {
  Write("menu_backdrop.pic", "picture menu_backdrop\nsize 80 50\nblank 07\n");
  ASSERT_EQ(Generate((dir / "menu_backdrop.pic").string()), 0) << errors;
  const std::string form = Read(dir / "out" / "image2.cpp");
  EXPECT_NE(form.find("kImage2[kScreenImageSize]"), std::string::npos);
  const std::string backdrop = Read(dir / "out" / "menu_backdrop.cpp");
  // Three little-endian words lead the data: 80 columns, 50 rows and 0x1F40 = 8000 bytes (80 * 50
  // * 2). The first blank cell follows, a space with attribute 07.
  EXPECT_NE(backdrop.find("kMenuBackdrop[kScreenImageSize] = {\n    0x50, 0x00, 0x32, 0x00, 0x40, "
                          "0x1F, 0x20, 0x07,"),
            std::string::npos)
      << backdrop.substr(0, 400);
}

}  // namespace
}  // namespace velko
