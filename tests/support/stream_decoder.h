// Turns a program's output in a locale's charset (GB18030, Big5, Shift JIS,
// EUC-JP, ...) into UTF-8 as it arrives, the way a terminal started in that
// locale reads it: a character cut between two reads waits for the rest,
// and a byte that starts no character shows as U+FFFD. It converts with
// iconv of its own, not with the terminal platform's decoder of typed
// characters, so that the check of what a program writes in a locale does
// not share the code it checks.
#pragma once

#include <string>
#include <string_view>

namespace velko::e2e {

class StreamDecoder {
 public:
  // charset as iconv names it; Ok() is false when iconv does not know it.
  explicit StreamDecoder(const std::string& charset);
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  bool Ok() const { return converter_ != nullptr; }
  // The UTF-8 of the characters bytes completes, after those held back.
  std::string Decode(std::string_view bytes);

 private:
  void* converter_ = nullptr;  // an iconv_t
  std::string pending_;        // the start of a character still to come whole
};

}  // namespace velko::e2e
