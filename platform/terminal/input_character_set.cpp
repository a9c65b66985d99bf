/*
 * Decodes the character at the front of the bytes, through DecodeUtf8 or by looking a single byte
 * up in a 128-entry table.
 */
#include "platform/terminal/input_character_set.h"

#include "platform/common/cp437.h"

namespace velko {

InputCharacterSet::Character Utf8Input::Decode(std::string_view bytes) {
  size_t length = 0;
  const std::optional<char32_t> codePoint = DecodeUtf8(bytes, length);
  return Character{length, codePoint};
}

std::unique_ptr<SingleByteInput> SingleByteInput::Cp437() {
  HighHalf highHalf;
  for (unsigned byte = 0x80; byte < 0x100; ++byte) {
    highHalf[byte - 0x80] = Cp437ToUnicode(static_cast<uint8_t>(byte));
  }
  return std::make_unique<SingleByteInput>(highHalf);
}

InputCharacterSet::Character SingleByteInput::Decode(std::string_view bytes) {
  // Reads bytes[0] unchecked, so bytes must not be empty; byte 0x82 takes entry 2.
  const auto byte = static_cast<uint8_t>(bytes[0]);
  if (byte < 0x80) return Character{1, byte};
  return Character{1, highHalf_[byte - 0x80]};
}

}  // namespace velko
