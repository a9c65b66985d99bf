// Turns a program's output in a locale's charset (GB18030, Big5, Shift JIS,
// EUC-JP, ...) into UTF-8 as it arrives, the way a terminal started in that
// locale reads it: a character cut between two reads waits for the rest,
// and a byte that starts no character shows as U+FFFD. The characters are
// read by the terminal platform's own decoder of a locale's typed input.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace velko {
class IconvInput;
}

namespace velko::e2e {

class StreamDecoder {
 public:
  // charset as iconv names it; Ok() is false when iconv does not know it.
  explicit StreamDecoder(const std::string& charset);
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  bool Ok() const { return characters_ != nullptr; }
  // The UTF-8 of the characters bytes completes, after those held back.
  std::string Decode(std::string_view bytes);

 private:
  std::unique_ptr<IconvInput> characters_;
  std::string pending_;  // the start of a character still to come whole
};

}  // namespace velko::e2e
