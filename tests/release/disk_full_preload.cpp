// Loaded into appgen with LD_PRELOAD: the disk fills up while the
// application file is written. Every write to the application's temporary
// file (".NAME.VLK.*.tmp") past its first 100 bytes fails with ENOSPC, as a
// full disk's would; all other writes go through untouched. For a test run
// by a user who may not mount a small file system of their own.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "tests/release/application_temporary.h"

namespace {

using velko::test::IsApplicationTemporary;

using WriteFunction = ssize_t (*)(int, const void*, size_t);

size_t gTemporaryBytes = 0;

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t count) {
  static const auto real = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  if (fd > 2 && IsApplicationTemporary(fd)) {
    constexpr size_t kRoom = 100;
    if (gTemporaryBytes >= kRoom) {
      errno = ENOSPC;
      return -1;
    }
    if (count > kRoom - gTemporaryBytes) count = kRoom - gTemporaryBytes;
    const ssize_t written = real(fd, data, count);
    if (written > 0) gTemporaryBytes += static_cast<size_t>(written);
    return written;
  }
  return real(fd, data, count);
}
