// Sound libraries (and the layers under them) print diagnostics on the
// standard streams while they open and close devices; this keeps them off
// the terminal meanwhile. A sound thread that never comes back from the
// library must not keep the program's own streams away either: Abandon
// gives them back for good.
#pragma once

#include <mutex>

namespace velko {

class QuietStandardStreams {
 public:
  QuietStandardStreams() = default;
  ~QuietStandardStreams() { Abandon(); }
  QuietStandardStreams(const QuietStandardStreams&) = delete;
  QuietStandardStreams& operator=(const QuietStandardStreams&) = delete;

  // Standard output and error go to /dev/null for as long as it lives.
  class During {
   public:
    explicit During(QuietStandardStreams& streams) : streams_(streams) { streams_.Silence(); }
    ~During() { streams_.Restore(); }
    During(const During&) = delete;
    During& operator=(const During&) = delete;

   private:
    QuietStandardStreams& streams_;
  };

  // The streams back now, and never taken again.
  void Abandon();

 private:
  void Silence();
  void Restore();
  void RestoreLocked();

  std::mutex mutex_;
  bool abandoned_ = false;
  int savedOut_ = -1;
  int savedErr_ = -1;
};

}  // namespace velko
