/*
 * Passes each piece of output through one iconv descriptor, carrying the unconverted tail over in
 * pending_ to the next Decode call.
 */
#include "tests/support/stream_decoder.h"

#include <iconv.h>

#include <cerrno>

namespace velko::e2e {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

StreamDecoder::StreamDecoder(const std::string& charset) {
  const iconv_t converter = iconv_open("UTF-8", charset.c_str());
  // iconv_open fails with -1, kept here as null, which Ok() and the destructor test.
  if (converter != reinterpret_cast<iconv_t>(-1)) converter_ = converter;
}

StreamDecoder::~StreamDecoder() {
  if (converter_ != nullptr) iconv_close(static_cast<iconv_t>(converter_));
}

std::string StreamDecoder::Decode(std::string_view bytes) {
  pending_ += bytes;
  std::string utf8;
  char* in = pending_.data();
  size_t inLeft = pending_.size();
  char buffer[1024];
  while (inLeft > 0) {
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    const size_t done = iconv(static_cast<iconv_t>(converter_), &in, &inLeft, &out, &outLeft);
    utf8.append(buffer, out);
    if (done != static_cast<size_t>(-1)) break;
    // Buffer full: in and inLeft have already advanced, so the next pass resumes there.
    if (errno == E2BIG) continue;
    if (errno == EINVAL) break;  // cut short: the rest comes with the next read
    // EILSEQ: a byte no character starts with.
    utf8 += kReplacement;
    ++in;
    --inLeft;
  }
  // Keeps the last inLeft bytes: of 5 with 2 unconverted, the first 3 go.
  pending_.erase(0, pending_.size() - inLeft);
  return utf8;
}

}  // namespace velko::e2e
