#include "tests/support/stream_decoder.h"

#include "platform/common/cp437.h"
#include "platform/terminal/iconv_input.h"

namespace velko::e2e {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

StreamDecoder::StreamDecoder(const std::string& charset) : characters_(IconvInput::Open(charset)) {}

StreamDecoder::~StreamDecoder() = default;

std::string StreamDecoder::Decode(std::string_view bytes) {
  pending_ += bytes;
  std::string utf8;
  size_t at = 0;
  while (at < pending_.size()) {
    if (static_cast<unsigned char>(pending_[at]) < 0x80) {
      utf8 += pending_[at++];
      continue;
    }
    const auto character = characters_->Decode(std::string_view(pending_).substr(at));
    if (character.length == 0) break;  // cut short: the rest comes with the next read
    if (character.codePoint) {
      AppendUtf8(utf8, *character.codePoint);
    } else {
      utf8 += kReplacement;  // a byte no character starts with
    }
    at += character.length;
  }
  pending_.erase(0, at);
  return utf8;
}

}  // namespace velko::e2e
