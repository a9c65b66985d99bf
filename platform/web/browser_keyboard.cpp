#include "platform/web/browser_keyboard.h"

#include "platform/common/cp437.h"

namespace velko {
namespace {

struct NamedKey {
  std::string_view name;
  std::string_view bytes;
};

// xterm's forms, in normal cursor mode.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", "\r"},         {"Backspace", "\x7f"},   {"Escape", "\x1b"},
    {"ArrowUp", "\x1b[A"},   {"ArrowDown", "\x1b[B"}, {"ArrowRight", "\x1b[C"},
    {"ArrowLeft", "\x1b[D"}, {"Home", "\x1b[H"},      {"End", "\x1b[F"},
    {"Insert", "\x1b[2~"},   {"Delete", "\x1b[3~"},   {"PageUp", "\x1b[5~"},
    {"PageDown", "\x1b[6~"}, {"F1", "\x1bOP"},        {"F2", "\x1bOQ"},
    {"F3", "\x1bOR"},        {"F4", "\x1bOS"},        {"F5", "\x1b[15~"},
    {"F6", "\x1b[17~"},      {"F7", "\x1b[18~"},      {"F8", "\x1b[19~"},
    {"F9", "\x1b[20~"},      {"F10", "\x1b[21~"},     {"F11", "\x1b[23~"},
    {"F12", "\x1b[24~"},
};

// The control byte that Ctrl with this character sends, or -1.
int ControlByte(char32_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 1);
  if (c >= '@' && c <= '_') return static_cast<int>(c - '@');  // A-Z and @ [ \ ] ^ _
  if (c == ' ' || c == '2') return 0;
  return -1;
}

}  // namespace

std::string TerminalBytesFor(const BrowserKey& key) {
  if (key.meta) return "";  // the system's own shortcuts
  if (key.key == "Tab") return key.shift ? "\x1b[Z" : "\t";
  for (const NamedKey& named : kNamedKeys) {
    if (key.key == named.name) return std::string(named.bytes);
  }
  // Anything else that types is one character; longer names ("Shift",
  // "Dead", "Unidentified") are keys that type nothing.
  size_t length = 0;
  const std::optional<char32_t> c = DecodeUtf8(key.key, length);
  if (!c || length != key.key.size() || *c < 0x20) return "";
  // Ctrl and Alt together are AltGr on many layouts: the character itself.
  if (key.ctrl && !key.alt) {
    const int control = ControlByte(*c);
    return control < 0 ? "" : std::string(1, static_cast<char>(control));
  }
  std::string bytes = key.alt && !key.ctrl ? "\x1b" : "";
  bytes.append(key.key);
  return bytes;
}

bool TypesACharacterThePcLacks(const BrowserKey& key) {
  if (key.ctrl != key.alt || key.meta) return false;  // a shortcut, not text (AltGr is both)
  size_t length = 0;
  const std::optional<char32_t> c = DecodeUtf8(key.key, length);
  if (!c || length != key.key.size() || *c < 0x80) return false;
  // The glyph forms of the control bytes (U+2192 is 0x1A) type nothing either.
  const std::optional<uint8_t> byte = UnicodeToCp437(*c);
  return !byte || *byte < 0x20 || *byte == 0x7F;
}

void PressBrowserKey(const BrowserKey& key, std::vector<DecodedKey>& out) {
  const std::string bytes = TerminalBytesFor(key);
  if (bytes.empty()) return;
  // A decoder of its own, its Escape given at once: what a terminal would
  // hold back for the bytes of a sequence, a browser never sends.
  KeyDecoder decoder;
  decoder.Feed(bytes, 0, out);
  decoder.Expire(KeyDecoder::kLoneEscapeMicroseconds, out);
}

}  // namespace velko
