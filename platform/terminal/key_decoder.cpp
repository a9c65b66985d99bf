#include "platform/terminal/key_decoder.h"

#include "platform/common/cp437.h"

namespace velko {
namespace {

constexpr uint8_t kEscape = 0x1B;

// Extended keys: character 0 and the scan code.
namespace pc_key {
constexpr KeyStroke kF1{0, 59}, kF2{0, 60}, kF3{0, 61}, kF4{0, 62}, kF5{0, 63}, kF6{0, 64},
    kF7{0, 65}, kF8{0, 66}, kF9{0, 67}, kF10{0, 68}, kF11{0, 133}, kF12{0, 134};
constexpr KeyStroke kHome{0, 71}, kUp{0, 72}, kPageUp{0, 73}, kLeft{0, 75}, kRight{0, 77},
    kEnd{0, 79}, kDown{0, 80}, kPageDown{0, 81}, kInsert{0, 82}, kDelete{0, 83};
constexpr KeyStroke kShiftTab{0, 15};
constexpr KeyStroke kEnter{0x0D, 28}, kBackspace{0x08, 14}, kTab{0x09, 15}, kEsc{0x1B, 1};
}  // namespace pc_key

// US keyboard scan codes for the printable ASCII range 0x20-0x7E, shifted
// and unshifted characters sharing their key.
constexpr uint8_t kAsciiScanCodes[95] = {
    57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51, 12, 52, 53,  //  !"#$%&'()*+,-./
    11, 2,  3,  4,  5,  6,  7,  8,  9,  10, 39, 39, 51, 13, 52, 53,  // 0-9 :;<=>?
    3,  30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // @A-O
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 7,  12,  // P-Z [\]^_
    41, 30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // `a-o
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 41,      // p-z {|}~
};

std::optional<KeyStroke> PlainByte(uint8_t byte) {
  switch (byte) {
    case 0x0D:
    case 0x0A:
      return pc_key::kEnter;
    case 0x7F:
    case 0x08:
      return pc_key::kBackspace;
    case 0x09:
      return pc_key::kTab;
    case 0x00:
      return KeyStroke{0, 3};  // Ctrl-@ (Ctrl-2), an extended key on the PC
    default:
      break;
  }
  if (byte < 0x20) {
    // Ctrl-A to Ctrl-Z and Ctrl-\ ] ^ _: the control character and the key's scan code.
    return KeyStroke{byte, ScanCodeForAscii(static_cast<uint8_t>(byte + 0x40))};
  }
  if (byte < 0x7F) return KeyStroke{byte, ScanCodeForAscii(byte)};
  return std::nullopt;
}

// CSI sequences: parameters, then the final byte.
std::optional<KeyStroke> CsiKey(std::string_view parameters, char final) {
  const bool plain = parameters.empty() || parameters == "1";
  switch (final) {
    case 'A':
      return plain ? std::optional(pc_key::kUp) : std::nullopt;
    case 'B':
      return plain ? std::optional(pc_key::kDown) : std::nullopt;
    case 'C':
      return plain ? std::optional(pc_key::kRight) : std::nullopt;
    case 'D':
      return plain ? std::optional(pc_key::kLeft) : std::nullopt;
    case 'H':
      return plain ? std::optional(pc_key::kHome) : std::nullopt;
    case 'F':
      return plain ? std::optional(pc_key::kEnd) : std::nullopt;
    case 'Z':
      return plain ? std::optional(pc_key::kShiftTab) : std::nullopt;
    case 'P':
      return plain ? std::optional(pc_key::kF1) : std::nullopt;
    case 'Q':
      return plain ? std::optional(pc_key::kF2) : std::nullopt;
    case 'R':
      return plain ? std::optional(pc_key::kF3) : std::nullopt;
    case 'S':
      return plain ? std::optional(pc_key::kF4) : std::nullopt;
    case '~':
      break;
    default:
      return std::nullopt;
  }
  struct Tilde {
    std::string_view number;
    KeyStroke key;
  };
  static constexpr Tilde kTilde[] = {
      {"1", pc_key::kHome}, {"2", pc_key::kInsert}, {"3", pc_key::kDelete},
      {"4", pc_key::kEnd},  {"5", pc_key::kPageUp}, {"6", pc_key::kPageDown},
      {"7", pc_key::kHome}, {"8", pc_key::kEnd},    {"11", pc_key::kF1},
      {"12", pc_key::kF2},  {"13", pc_key::kF3},    {"14", pc_key::kF4},
      {"15", pc_key::kF5},  {"17", pc_key::kF6},    {"18", pc_key::kF7},
      {"19", pc_key::kF8},  {"20", pc_key::kF9},    {"21", pc_key::kF10},
      {"23", pc_key::kF11}, {"24", pc_key::kF12},
  };
  for (const Tilde& t : kTilde) {
    if (parameters == t.number) return t.key;
  }
  return std::nullopt;
}

// SS3 sequences: cursor keys in application mode, the keypad, F1-F4.
std::optional<KeyStroke> Ss3Key(char final) {
  switch (final) {
    case 'A':
      return pc_key::kUp;
    case 'B':
      return pc_key::kDown;
    case 'C':
      return pc_key::kRight;
    case 'D':
      return pc_key::kLeft;
    case 'H':
      return pc_key::kHome;
    case 'F':
      return pc_key::kEnd;
    case 'M':
      return pc_key::kEnter;
    case 'P':
      return pc_key::kF1;
    case 'Q':
      return pc_key::kF2;
    case 'R':
      return pc_key::kF3;
    case 'S':
      return pc_key::kF4;
    default:
      break;
  }
  // The keypad in application mode: SS3 j-y stand for * + , - . / 0-9.
  if (final >= 'j' && final <= 'y') {
    constexpr char kKeypad[] = "*+,-./0123456789";
    return PlainByte(static_cast<uint8_t>(kKeypad[final - 'j']));
  }
  if (final == 'X') return PlainByte('=');
  return std::nullopt;
}

bool IsParameterByte(char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediateByte(char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinalByte(char c) { return c >= 0x40 && c <= 0x7E; }

void Emit(std::vector<DecodedKey>& out, KeyStroke key) { out.push_back(DecodedKey{false, key}); }

}  // namespace

uint8_t ScanCodeForAscii(uint8_t character) {
  if (character >= 0x20 && character < 0x7F) return kAsciiScanCodes[character - 0x20];
  return 0;
}

void KeyDecoder::Feed(std::string_view bytes, uint64_t now, std::vector<DecodedKey>& out) {
  if (bytes.empty()) return;
  if (pending_.empty()) pendingSince_ = now;
  pending_.append(bytes);
  const size_t before = pending_.size();
  while (!pending_.empty() && DecodeOne(out)) {
  }
  // An unfinished sequence left after others were decoded began in these
  // bytes: its timeout runs from now.
  if (pending_.size() != before) pendingSince_ = now;
}

void KeyDecoder::Expire(uint64_t now, std::vector<DecodedKey>& out) {
  if (pending_.empty() || now < pendingSince_ + kLoneEscapeMicroseconds) return;
  if (pending_.size() == 1 && static_cast<uint8_t>(pending_[0]) == kEscape) Emit(out, pc_key::kEsc);
  pending_.clear();
}

std::optional<uint64_t> KeyDecoder::Deadline() const {
  if (pending_.empty()) return std::nullopt;
  return pendingSince_ + kLoneEscapeMicroseconds;
}

bool KeyDecoder::DecodeOne(std::vector<DecodedKey>& out) {
  const std::string_view text = pending_;
  const auto lead = static_cast<uint8_t>(text[0]);
  size_t used = 0;
  if (lead == kEscape) {
    if (text.size() < 2) return false;
    const char second = text[1];
    if (second == '[' || second == 'O') {
      // Parameters and intermediates, then a final byte. The Linux console
      // sends F1-F5 as CSI [ A-E: one more byte after the second '['.
      size_t i = 2;
      if (second == '[' && i < text.size() && text[i] == '[') {
        if (text.size() < 4) return false;
        used = 4;  // F1-F5 of the Linux console: known, not used by the programs
        const char letter = text[3];
        if (letter >= 'A' && letter <= 'E') {
          Emit(out, KeyStroke{0, static_cast<uint8_t>(pc_key::kF1.scanCode + (letter - 'A'))});
        }
      } else {
        while (i < text.size() && IsParameterByte(text[i])) ++i;
        const size_t parametersEnd = i;
        while (i < text.size() && IsIntermediateByte(text[i])) ++i;
        if (i >= text.size()) return false;
        if (IsFinalByte(text[i])) {
          used = i + 1;
          const std::string_view parameters = text.substr(2, parametersEnd - 2);
          const bool hasIntermediates = parametersEnd != i;
          std::optional<KeyStroke> key;
          if (!hasIntermediates) {
            key = second == '[' ? CsiKey(parameters, text[i])
                                : (parameters.empty() ? Ss3Key(text[i]) : std::nullopt);
          }
          if (key) Emit(out, *key);
        } else {
          // A byte that cannot be part of the sequence ends it: drop what
          // came before and decode that byte afresh.
          used = i;
        }
      }
    } else if (second == ']' || second == 'P' || second == '_' || second == '^') {
      // A control string (OSC, DCS, APC, PM), as a terminal sends in answer
      // to a query: up to BEL or ST, all of it swallowed.
      const size_t bell = text.find('\x07', 2);
      const size_t st = text.find("\x1b\\", 2);
      if (bell == std::string_view::npos && st == std::string_view::npos) return false;
      used = bell < st ? bell + 1 : st + 2;
    } else if (second == '\t') {
      used = 2;
      Emit(out, pc_key::kShiftTab);  // the Linux console's Shift-Tab
    } else if (static_cast<uint8_t>(second) == kEscape) {
      used = 1;  // the first ESC stands alone: it is the Escape key
      Emit(out, pc_key::kEsc);
    } else {
      // ESC and one more character: a key with Alt (Meta), not one the PC
      // programs know.
      const size_t length = CharacterLength(text.substr(1));
      if (length == 0) return false;
      used = 1 + length;
    }
  } else if (lead == 0x03) {
    used = 1;
    out.push_back(DecodedKey{true, KeyStroke{}});
  } else if (lead < 0x80) {
    used = 1;
    if (auto key = PlainByte(lead)) Emit(out, *key);
  } else if (singleByte_) {
    used = 1;
    const int16_t byte = (*singleByte_)[lead];
    if (byte >= 0x20 && byte != 0x7F && byte <= 0xFF) {
      Emit(out, KeyStroke{static_cast<uint8_t>(byte), 0});
    }
  } else {
    size_t length = 0;
    const std::optional<char32_t> codePoint = DecodeUtf8(text, length);
    if (length == 0) return false;  // the rest of the character is still to come
    used = length;
    if (codePoint) {
      const std::optional<uint8_t> byte = UnicodeToCp437(*codePoint);
      // The glyph forms of the control bytes (U+2190 is 0x1B) would act as
      // control keys, not as the text that was typed: they are ignored too.
      if (byte && *byte >= 0x20 && *byte != 0x7F) Emit(out, KeyStroke{*byte, 0});
    }
  }
  pending_.erase(0, used);
  return true;
}

size_t KeyDecoder::CharacterLength(std::string_view text) const {
  if (static_cast<uint8_t>(text[0]) < 0x80 || singleByte_) return 1;
  size_t length = 0;
  DecodeUtf8(text, length);
  return length;
}

}  // namespace velko
