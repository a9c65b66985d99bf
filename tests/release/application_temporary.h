// What the save-watching preloads recognise as appgen's application file
// under way: its temporary file, ".NAME.VLK.*.tmp", found from the
// descriptor's /proc link (the preloads see writes by descriptor only).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace velko::test {

inline bool IsApplicationTemporaryPath(const char* path) {
  const size_t length = std::strlen(path);
  return length > 4 && std::strstr(path, ".VLK.") != nullptr &&
         std::strcmp(path + length - 4, ".tmp") == 0;
}

inline bool IsApplicationTemporary(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  return IsApplicationTemporaryPath(target);
}

}  // namespace velko::test
