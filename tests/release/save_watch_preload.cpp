// Loaded into appgen with LD_PRELOAD: watches the save of the application
// file and can slow it down. Every other call goes through untouched.
// - VELKO_SAVE_DELAY_MS: the first write to the application's temporary
//   file (".NAME.VLK.*.tmp") waits that long first, so that a test can send
//   a signal while the save is under way.
// - VELKO_SAVE_LOG: a file that gets a line for each step of the save that
//   makes it last: "fsync file" (the temporary file), "rename" (over the
//   final name), "fsync directory".
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "tests/release/application_temporary.h"

namespace {

using velko::test::IsApplicationTemporary;
using velko::test::IsApplicationTemporaryPath;

void Log(const char* step) {
  const char* path = std::getenv("VELKO_SAVE_LOG");
  if (path == nullptr) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const size_t length = std::strlen(step);
  using WriteFunction = ssize_t (*)(int, const void*, size_t);
  static const auto realWrite = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  [[maybe_unused]] const ssize_t a = realWrite(fd, step, length);
  [[maybe_unused]] const ssize_t b = realWrite(fd, "\n", 1);
  close(fd);
}

bool gDelayed = false;

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t count) {
  using WriteFunction = ssize_t (*)(int, const void*, size_t);
  static const auto real = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  if (!gDelayed && fd > 2 && IsApplicationTemporary(fd)) {
    gDelayed = true;
    if (const char* delay = std::getenv("VELKO_SAVE_DELAY_MS")) {
      const long milliseconds = std::atol(delay);
      timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000};
      while (nanosleep(&left, &left) != 0) {
      }
    }
  }
  return real(fd, data, count);
}

extern "C" int fsync(int fd) {
  using FsyncFunction = int (*)(int);
  static const auto real = reinterpret_cast<FsyncFunction>(dlsym(RTLD_NEXT, "fsync"));
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    Log("fsync directory");
  } else if (IsApplicationTemporary(fd)) {
    Log("fsync file");
  }
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  using RenameFunction = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<RenameFunction>(dlsym(RTLD_NEXT, "rename"));
  const int result = real(from, to);
  if (result == 0 && IsApplicationTemporaryPath(from)) Log("rename");
  return result;
}
