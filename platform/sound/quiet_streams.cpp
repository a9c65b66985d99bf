/*
 * Points descriptors 1 and 2 at /dev/null and later puts the saved copies back, under one mutex.
 * Buffered text is flushed before either swap, so that it goes where the streams pointed when it
 * was printed.
 */
#include "platform/sound/quiet_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace velko {

void QuietStandardStreams::Silence() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (abandoned_ || savedOut_ >= 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  // Copies numbered from 3 up cannot land on a standard descriptor that happens to be closed.
  savedOut_ = fcntl(1, F_DUPFD_CLOEXEC, 3);
  savedErr_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
  dup2(null, 1);
  dup2(null, 2);
  close(null);
}

void QuietStandardStreams::Restore() {
  std::lock_guard<std::mutex> lock(mutex_);
  RestoreLocked();
}

void QuietStandardStreams::Abandon() {
  std::lock_guard<std::mutex> lock(mutex_);
  RestoreLocked();
  abandoned_ = true;
}

void QuietStandardStreams::RestoreLocked() {
  std::fflush(stdout);
  std::fflush(stderr);
  if (savedOut_ >= 0) dup2(savedOut_, 1), close(savedOut_);
  if (savedErr_ >= 0) dup2(savedErr_, 2), close(savedErr_);
  savedOut_ = -1;
  savedErr_ = -1;
}

}  // namespace velko
