/*
 * Saves files through HostFiles into a scratch directory and inspects the result with the standard
 * library. A file is written under a temporary name and takes its real name when it is closed, so
 * a failure at any step tested here must leave the directory as it was. Failures come from real
 * conditions, such as a directory at the name, or are injected through faults().
 */
#include "platform/host/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace velko {
namespace {

namespace fs = std::filesystem;

class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/velko-files-XXXXXX";
    directory = mkdtemp(pattern);
    files.SetDirectory(directory);
  }
  void TearDown() override { fs::remove_all(directory); }

  // Goes through create, write and close and returns the first error, or 0. Close runs even after
  // a failed write, so that the handle is given up, but the write's error is the one reported.
  uint16_t Save(const PascalString& name, std::string_view content) {
    const FileCreation created = files.Create(name);
    if (created.error) return created.error;
    const uint16_t written = files.Write(
        created.handle, reinterpret_cast<const uint8_t*>(content.data()), uint16_t(content.size()));
    const uint16_t closed = files.Close(created.handle);
    return written ? written : closed;
  }
  // Gives an empty string for a missing file as well as for an empty one, so the tests check
  // Entries too.
  std::string Read(const std::string& name) {
    std::ifstream in(directory + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(directory)) names.push_back(e.path().filename());
    // Directory order is unspecified; sorting makes the comparison stable.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string directory;
  HostFiles files;
};

TEST_F(HostFilesTest, NamesDosWouldRefuseAreRefusedBeforeAnythingIsCreated) {
  // Both kinds of path separator, base names that are empty, blank or made of dots, and the
  // control characters 0x09 and 0x7F.
  const char* refused[] = {"a/b.VLK",   "..\\x.VLK", ".VLK",  "   .VLK",
                           "tab\t.VLK", "\x7F.VLK",  "...VLK"};
  for (const char* name : refused) {
    EXPECT_EQ(files.Create(PascalString(name)).error, dos_error::kPathNotFound) << name;
  }
  EXPECT_TRUE(Entries().empty());
}

TEST_F(HostFilesTest, ASavedFileAppearsWhole) {
  EXPECT_EQ(Save("QUO.VLK", "line\r\n"), 0);
  EXPECT_EQ(Entries(), std::vector<std::string>{"QUO.VLK"});
  EXPECT_EQ(Read("QUO.VLK"), "line\r\n");
}

TEST_F(HostFilesTest, HighCp437CharactersBecomeUtf8Names) {
  EXPECT_EQ(Save("Z\x89\x94.VLK", "x"), 0);
  EXPECT_EQ(Entries(), std::vector<std::string>{"Z\u00EB\u00F6.VLK"});
}

TEST_F(HostFilesTest, AFailedWriteLeavesNoFileAndKeepsTheEarlierOne) {
  ASSERT_EQ(Save("QUO.VLK", "first"), 0);
  // "second" has six bytes, so the write breaks off halfway.
  files.faults().failAfterBytes = 3;
  EXPECT_EQ(Save("QUO.VLK", "second"), dos_error::kDiskWriteError);
  EXPECT_EQ(Entries(), std::vector<std::string>{"QUO.VLK"});  // no temporary left either
  EXPECT_EQ(Read("QUO.VLK"), "first");
}

TEST_F(HostFilesTest, AnUnclosedFileIsDiscarded) {
  const FileCreation created = files.Create(PascalString("HALF.VLK"));
  ASSERT_EQ(created.error, 0);
  const uint8_t bytes[] = {'a', 'b'};
  files.Write(created.handle, bytes, 2);
  // Shows that a temporary did exist; otherwise the empty listing below would prove nothing.
  EXPECT_NE(std::string(files.PendingTemporaryPath()), "");
  files.DiscardOpenFiles();
  EXPECT_TRUE(Entries().empty());
}

TEST_F(HostFilesTest, ASymbolicLinkAtTheNameIsReplacedNotFollowed) {
  const std::string target = directory + "/target";
  { std::ofstream(target) << "keep"; }
  fs::create_symlink(target, directory + "/LINK.VLK");
  // Writing through the link would overwrite "keep" in the target.
  EXPECT_EQ(Save("LINK.VLK", "new"), 0);
  EXPECT_EQ(Read("target"), "keep");
  EXPECT_FALSE(fs::is_symlink(directory + "/LINK.VLK"));
  EXPECT_EQ(Read("LINK.VLK"), "new");
}

TEST_F(HostFilesTest, ADirectoryAtTheNameIsRefused) {
  fs::create_directory(directory + "/DIR.VLK");
  EXPECT_EQ(files.Create(PascalString("DIR.VLK")).error, dos_error::kAccessDenied);
  EXPECT_EQ(Entries(), std::vector<std::string>{"DIR.VLK"});
}

TEST_F(HostFilesTest, InjectedRefusalAndCloseFailure) {
  files.faults().refuseCreate = dos_error::kAccessDenied;
  EXPECT_EQ(files.Create(PascalString("A.VLK")).error, dos_error::kAccessDenied);
  // An injected refusal stays in force until it is reset, and Save would never reach the close.
  files.faults().refuseCreate.reset();
  files.faults().failClose = dos_error::kDiskWriteError;
  EXPECT_EQ(Save("A.VLK", "x"), dos_error::kDiskWriteError);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(HostFilesTest, AReadOnlyDirectoryRefusesTheCreation) {
  // Permission bits do not stop root, so the creation would succeed.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  chmod(directory.c_str(), 0555);
  EXPECT_EQ(files.Create(PascalString("A.VLK")).error, dos_error::kAccessDenied);
  // Write permission has to be back before TearDown, which could not delete entries from a
  // read-only directory.
  chmod(directory.c_str(), 0755);
}

}  // namespace
}  // namespace velko
