// CP437, the character set of the PC's text mode, and its Unicode forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velko {

// The Unicode code point shown for a CP437 byte. The control range uses the
// IBM glyph forms (0x01 is a smiley, 0x7F a house), 0x00 shows as a space and
// 0xFF as a no-break space, so that no byte ever reaches a terminal as a raw
// control character.
char32_t Cp437ToUnicode(uint8_t byte);

// The CP437 byte for a code point, if CP437 has one. U+0020 gives 0x20 and
// U+00A0 gives 0xFF; the glyph forms of the control range give their bytes.
std::optional<uint8_t> UnicodeToCp437(char32_t codePoint);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// CP437 bytes to UTF-8, one glyph per byte.
std::string Cp437ToUtf8(std::string_view cp437);

// Decodes one UTF-8 sequence from the front of text. On success returns the
// code point and sets consumed; on an invalid or incomplete sequence returns
// nothing and sets consumed to the number of bytes to drop (at least 1), or to
// 0 when the sequence is a valid but incomplete prefix.
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t& consumed);

}  // namespace velko
