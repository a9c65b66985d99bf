#include "platform/terminal/iconv_input.h"

#include <cerrno>
#include <cstdint>

namespace velko {

std::unique_ptr<IconvInput> IconvInput::Open(const std::string& codeset) {
  const iconv_t converter = iconv_open("UTF-32LE", codeset.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return std::unique_ptr<IconvInput>(new IconvInput(converter));
}

IconvInput::~IconvInput() { iconv_close(converter_); }

InputCharacterSet::Character IconvInput::Decode(std::string_view bytes) {
  // The shortest front of bytes that iconv converts whole is the character:
  // iconv says EINVAL while it ends inside one.
  const size_t longest = bytes.size() < kMaxCharacterBytes ? bytes.size() : kMaxCharacterBytes;
  for (size_t length = 1; length <= longest; ++length) {
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = length;
    unsigned char utf32[8];
    char* out = reinterpret_cast<char*>(utf32);
    size_t outLeft = sizeof utf32;
    const size_t result = iconv(converter_, &in, &inLeft, &out, &outLeft);
    const size_t produced = (sizeof utf32 - outLeft) / 4;
    if (result != static_cast<size_t>(-1)) {
      // One code point, or none (a shift sequence), or two (a letter with a
      // combining mark, which has no single CP437 form anyway).
      if (produced != 1) return Character{length, std::nullopt};
      const char32_t codePoint = char32_t{utf32[0]} | char32_t{utf32[1]} << 8 |
                                 char32_t{utf32[2]} << 16 | char32_t{utf32[3]} << 24;
      return Character{length, codePoint};
    }
    if (errno == EINVAL && produced == 0) continue;  // the character goes on
    // Not a character of the set (EILSEQ), or one that makes more than two
    // code points (E2BIG): its first byte is dropped, what follows is
    // decoded afresh.
    const bool tooManyCodePoints = errno == E2BIG;
    iconv(converter_, nullptr, nullptr, nullptr, nullptr);
    return Character{tooManyCodePoints ? length : 1, std::nullopt};
  }
  if (bytes.size() < kMaxCharacterBytes) return Character{0, std::nullopt};
  return Character{1, std::nullopt};
}

}  // namespace velko
