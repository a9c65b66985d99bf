/*
 * Scans a text from left to right and splits it into colour codes of three characters and plain
 * characters. WritePiped and PipedLength both walk the text with CodeAt, which leaves the number
 * parsing to ConvertPipeNumber, so the length counts exactly the characters that get written. A
 * bar that starts no valid code is ordinary text.
 */
#include "appgen/toolkit/pipe_code_writer.h"

namespace velko {
namespace {

constexpr uint8_t kBar = '|';

int HexDigitValue(uint8_t ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

enum class CodeKind { kNone, kForeground, kBackground };

struct Code {
  CodeKind kind = CodeKind::kNone;
  uint8_t colour = 0;
};

// The code that starts at 0-based index i of text, which has at least two
// characters after i.
Code CodeAt(const PascalString& text, uint8_t i) {
  if (text[i] != kBar) return {};
  uint8_t v = 0;
  if (!ConvertPipeNumber(text[static_cast<uint8_t>(i + 1)], text[static_cast<uint8_t>(i + 2)], v)) {
    return {};
  }
  if (v <= 15) return {CodeKind::kForeground, v};
  // The background colour is the number less 16, so "|20" selects background 4.
  if (v <= 23) return {CodeKind::kBackground, static_cast<uint8_t>(v - 16)};
  return {};
}

}  // namespace

bool ConvertPipeNumber(uint8_t first, uint8_t second, uint8_t& value) {
  const uint8_t text[2] = {first, second};
  unsigned i = 0;
  while (i < 2 && text[i] == ' ') ++i;
  bool negative = false;
  if (i < 2 && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned base = 10;
  if (i < 2 && text[i] == '$') {
    base = 16;
    ++i;
  }
  unsigned digits = 0;
  unsigned number = 0;
  for (; i < 2; ++i) {
    const int digit = HexDigitValue(text[i]);
    // A decimal number rejects A-F here, since their values start at 10; "$F" passes and gives 15.
    if (digit < 0 || static_cast<unsigned>(digit) >= base) return false;  // something left over
    number = number * base + static_cast<unsigned>(digit);
    ++digits;
  }
  if (digits == 0) return false;
  // A minus sign wraps within 8 bits: "-1" becomes 255, which CodeAt treats as plain text.
  value = static_cast<uint8_t>(negative ? 0u - number : number);
  return true;
}

void WritePiped(Console& console, AnsiDevice& device, PascalString text) {
  AnsiStream& out = device.AnsiOutput();
  const uint8_t n = text.Length();
  uint8_t i = 0;  // 0-based; while at least two characters follow it
  while (i + 2 < n) {
    const Code code = CodeAt(text, i);
    if (code.kind == CodeKind::kForeground) {
      console.SetForeground(code.colour);
      // Together with the increment below, this passes all three characters of the code.
      i = static_cast<uint8_t>(i + 2);
    } else if (code.kind == CodeKind::kBackground) {
      console.SetBackground(code.colour);
      i = static_cast<uint8_t>(i + 2);
    } else {
      out.Write(text[i]);
    }
    ++i;
  }
  // The last two characters can't start a code, so a closing "|7" is written as it stands.
  for (; i < n; ++i) out.Write(text[i]);
}

uint8_t PipedLength(PascalString text) {
  const uint8_t n = text.Length();
  uint8_t codes = 0;
  uint8_t i = 0;
  while (i + 2 < n) {
    if (CodeAt(text, i).kind != CodeKind::kNone) {
      ++codes;
      i = static_cast<uint8_t>(i + 2);
    }
    ++i;
  }
  // "a|07b" has length 5 and one code, giving 5 - 3 = 2.
  return static_cast<uint8_t>(n - 3 * codes);
}

}  // namespace velko
