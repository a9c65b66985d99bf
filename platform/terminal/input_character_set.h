// How the bytes a terminal sends from 0x80 up form characters: UTF-8, a
// single-byte set given by a table (Latin-1, KOI8-R, CP437 for a BBS caller),
// or, in iconv_input.h, whatever set the user's locale names (BIG5, GB18030,
// Shift-JIS, EUC). Bytes below 0x80 are ASCII and never reach a set: the key
// tokeniser handles them itself. Pure: no terminal, no global locale.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace velko {

class InputCharacterSet {
 public:
  // The longest character any set may have; a longer unfinished one is not
  // a character.
  static constexpr size_t kMaxCharacterBytes = 8;

  struct Character {
    // The bytes it takes; 0 when the bytes so far begin a character whose
    // rest is still to come.
    size_t length = 0;
    // Nothing: these bytes are no character of the set, and are dropped.
    std::optional<char32_t> codePoint;
  };

  virtual ~InputCharacterSet() = default;
  // The character at the front of bytes, whose first byte is 0x80 or above.
  // The length is at most bytes.size(); a set may keep state (a shift
  // state) across the characters it has decoded.
  virtual Character Decode(std::string_view bytes) = 0;
};

class Utf8Input final : public InputCharacterSet {
 public:
  Character Decode(std::string_view bytes) override;
};

// One byte, one character: the code point of each byte 0x80-0xFF, or
// nothing where the byte is no character of the set.
class SingleByteInput final : public InputCharacterSet {
 public:
  using HighHalf = std::array<std::optional<char32_t>, 128>;
  explicit SingleByteInput(const HighHalf& highHalf) : highHalf_(highHalf) {}
  // The PC's own set, as a BBS caller's terminal sends it.
  static std::unique_ptr<SingleByteInput> Cp437();
  Character Decode(std::string_view bytes) override;

 private:
  HighHalf highHalf_;
};

}  // namespace velko
