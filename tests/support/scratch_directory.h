// A directory of a test's own, made fresh under the temporary directory the
// environment names (TMPDIR, else /tmp) and removed with everything in it at
// the end, read-only folders inside it included.
//
//   ScratchDirectory scratch("door");
//   machine.Files().SetDirectory(scratch.String());
//   std::ofstream(scratch / "Nyx.VLK") << earlier;
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace velko::test {

// A new directory velko-PURPOSE-XXXXXX there (the purpose says whose a
// directory left by a killed run was); an empty path when none can be made.
// The caller removes it.
inline std::filesystem::path MakeTemporaryDirectory(std::string_view purpose) {
  std::error_code error;
  const std::filesystem::path root = std::filesystem::temp_directory_path(error);
  if (error) return {};
  std::string pattern = (root / ("velko-" + std::string(purpose) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

class ScratchDirectory {
 public:
  explicit ScratchDirectory(std::string_view purpose = "test")
      : path_(MakeTemporaryDirectory(purpose)) {
    if (path_.empty()) throw std::runtime_error("cannot make a temporary directory");
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored)) {
      if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
      }
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string String() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // The names of what is in it now.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace velko::test
