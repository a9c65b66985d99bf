/*
 * Drives DownloadFiles through DOS-style handles: Create opens a named file, Write gathers bytes
 * under its handle, and Close passes the name and the whole content to a callback. The fixture's
 * callback appends each pair to delivered_, so a test can check what arrived, in which order, and
 * that nothing came early. Calls report DOS error codes, and a handle that is no longer open is
 * refused.
 */
#include "platform/web/download_files.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velko {
namespace {

class DownloadFilesTest : public ::testing::Test {
 protected:
  using Delivered = std::pair<std::string, std::string>;
  DownloadFiles files_{[this](const std::string& name, const std::string& bytes) {
    delivered_.emplace_back(name, bytes);
  }};
  // Constructed after files_ and destroyed before it, so the callback may run only between the
  // two.
  std::vector<Delivered> delivered_;

  // The count is narrowed to 16 bits, so a test must pass fewer than 65536 bytes at a time.
  uint16_t Write(uint16_t handle, std::string_view bytes) {
    return files_.Write(handle, reinterpret_cast<const uint8_t*>(bytes.data()),
                        static_cast<uint16_t>(bytes.size()));
  }
};

TEST_F(DownloadFilesTest, TheFileIsHandedOverWholeWhenClosed) {
  const FileCreation file = files_.Create(PascalString("NYX.VLK"));
  ASSERT_EQ(file.error, dos_error::kNone);
  EXPECT_EQ(Write(file.handle, "first line\r\n"), dos_error::kNone);
  // The explicit length 7 keeps the zero byte and what follows it; a plain literal would end at
  // the zero.
  EXPECT_EQ(Write(file.handle, std::string_view("\x89\0end\r\n", 7)), dos_error::kNone);
  EXPECT_TRUE(delivered_.empty()) << "nothing leaves before the close";
  EXPECT_EQ(files_.Close(file.handle), dos_error::kNone);
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_EQ(delivered_[0].first, "NYX.VLK");
  // 12 bytes of the first write and 7 of the second, joined with nothing between them.
  EXPECT_EQ(delivered_[0].second, std::string("first line\r\n\x89\0end\r\n", 19));
}

TEST_F(DownloadFilesTest, TheNameIsConvertedFromCp437) {
  const FileCreation file = files_.Create(PascalString("Z\x81RI.VLK"));  // ü
  ASSERT_EQ(file.error, dos_error::kNone);
  files_.Close(file.handle);
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_EQ(delivered_[0].first, "Z\xc3\xbcRI.VLK");
}

TEST_F(DownloadFilesTest, NamesThatDosRefusesCreateNothing) {
  for (const char* name : {"a/b.VLK", "a\\b.VLK", ".VLK", "  .VLK", "A\x07.VLK"}) {
    SCOPED_TRACE(name);
    const FileCreation file = files_.Create(PascalString(name));
    EXPECT_EQ(file.error, dos_error::kPathNotFound);
    // The handle from a failed Create must not be an open one.
    EXPECT_EQ(files_.Close(file.handle), dos_error::kInvalidHandle);
  }
  EXPECT_TRUE(delivered_.empty());
}

TEST_F(DownloadFilesTest, AFileLeftOpenAtTheEndIsNeverHandedOver) {
  const FileCreation file = files_.Create(PascalString("HALF.VLK"));
  Write(file.handle, "part of it");
  files_.DiscardOpenFiles();
  EXPECT_EQ(files_.Close(file.handle), dos_error::kInvalidHandle);
  EXPECT_TRUE(delivered_.empty());
}

TEST_F(DownloadFilesTest, FilesOpenTogetherKeepTheirOwnBytes) {
  const FileCreation a = files_.Create(PascalString("A.VLK"));
  const FileCreation b = files_.Create(PascalString("B.VLK"));
  ASSERT_NE(a.handle, b.handle);
  Write(a.handle, "aa");
  Write(b.handle, "b");
  Write(a.handle, "a");
  files_.Close(b.handle);
  files_.Close(a.handle);
  // Delivery follows the order of closing, not of creation, and A's two writes join up although
  // B's came between them.
  EXPECT_EQ(delivered_, (std::vector<Delivered>{{"B.VLK", "b"}, {"A.VLK", "aaa"}}));
  EXPECT_EQ(Write(a.handle, "late"), dos_error::kInvalidHandle);
}

}  // namespace
}  // namespace velko
