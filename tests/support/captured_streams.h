// Captures everything written to standard output and error while it lives,
// for tests that promise a library prints nothing.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace velko::test_support {

class CapturedStandardStreams {
 public:
  CapturedStandardStreams() {
    fflush(stdout);
    fflush(stderr);
    if (pipe(pipe_) != 0) return;
    savedOut_ = dup(1);
    savedErr_ = dup(2);
    dup2(pipe_[1], 1);
    dup2(pipe_[1], 2);
    close(pipe_[1]);
    fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
  }
  CapturedStandardStreams(const CapturedStandardStreams&) = delete;
  CapturedStandardStreams& operator=(const CapturedStandardStreams&) = delete;

  // Restores the streams and returns what was written.
  std::string Finish() {
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut_, 1);
    dup2(savedErr_, 2);
    close(savedOut_);
    close(savedErr_);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe_[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    close(pipe_[0]);
    return text;
  }

 private:
  int pipe_[2] = {-1, -1};
  int savedOut_ = -1, savedErr_ = -1;
};

}  // namespace velko::test_support
