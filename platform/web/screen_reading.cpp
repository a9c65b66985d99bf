#include "platform/web/screen_reading.h"

#include "platform/common/cp437.h"

namespace velko {
namespace {

// Letters of the Latin and Greek scripts and the punctuation of text; the
// glyph forms of the control range, line drawing, blocks and symbols lie
// above.
constexpr char32_t kFirstSymbol = 0x2000;

bool IsLetterOrDigit(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= 0xC0 && c < kFirstSymbol && c != 0xD7 && c != 0xF7);
}

// UTF-8 text as a JSON string. No byte of a multi-byte UTF-8 sequence is
// a quote, a backslash or a control byte.
void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  for (const char byte : utf8) {
    if (byte == '"' || byte == '\\') out += '\\';
    out += static_cast<uint8_t>(byte) < 0x20 ? ' ' : byte;
  }
  out += '"';
}

}  // namespace

bool TextScreenView::Shows(uint8_t column, uint8_t row, std::string_view text) const {
  if (row >= kRows || column + text.size() > kColumns) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (Character(static_cast<uint8_t>(column + i), row) != static_cast<uint8_t>(text[i])) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> ReadableLines(const TextScreenView& screen) {
  std::vector<std::string> lines;
  for (uint8_t row = 0; row < TextScreenView::kRows; ++row) {
    std::string line;
    int lettersAndDigits = 0;
    bool spaceDue = false;
    for (uint8_t column = 0; column < TextScreenView::kColumns; ++column) {
      const char32_t c = Cp437ToUnicode(screen.Character(column, row));
      const bool readable = c > ' ' && c != 0x7F && c != 0xA0 && c < kFirstSymbol;
      if (!readable) {
        spaceDue = !line.empty();
        continue;
      }
      if (spaceDue) line += ' ';
      spaceDue = false;
      AppendUtf8(line, c);
      if (IsLetterOrDigit(c)) ++lettersAndDigits;
    }
    if (lettersAndDigits >= 2) lines.push_back(std::move(line));
  }
  return lines;
}

std::string ReadScreenLines(const TextScreenView& screen) {
  std::string json = R"({"kind":"screen","lines":[)";
  bool first = true;
  for (const std::string& line : ReadableLines(screen)) {
    if (!first) json += ',';
    first = false;
    AppendJsonString(json, line);
  }
  json += "]}";
  return json;
}

void AppendJsonText(std::string& out, std::string_view cp437) {
  AppendJsonString(out, Cp437ToUtf8(cp437));
}

void AppendJsonNumber(std::string& out, int number) {
  if (number < 0) {
    out += '-';
    number = -number;
  }
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  while (count > 0) out += digits[--count];
}

}  // namespace velko
