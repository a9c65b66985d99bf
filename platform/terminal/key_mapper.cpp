#include "platform/terminal/key_mapper.h"

#include <array>
#include <string_view>

#include "platform/common/cp437.h"

namespace velko {
namespace {

using Kind = KeyUnit::Kind;

// A plain key: the character and the scan code of its key.
constexpr DecodedKey Plain(char character) {
  return DecodedKey{false, KeyStroke{static_cast<uint8_t>(character),
                                     scan_code::OfAscii(static_cast<uint8_t>(character))}};
}
// An extended key: character 0 and the scan code.
constexpr DecodedKey Extended(uint8_t scanCode) {
  return DecodedKey{false, KeyStroke{0, scanCode}};
}
constexpr DecodedKey Key(uint8_t character, uint8_t scanCode) {
  return DecodedKey{false, KeyStroke{character, scanCode}};
}
constexpr DecodedKey kBreak{true, KeyStroke{}};
// Ctrl-Z keeps its key for a platform without job control, such as a
// door, which takes it as the key it is.
constexpr DecodedKey kSuspend{false, KeyStroke{key_code::kCtrlZ, scan_code::kZ}, true};

// F1 to F10 lie in a row.
constexpr DecodedKey FunctionKey(uint8_t number) {
  return Extended(static_cast<uint8_t>(scan_code::kF1 + number - 1));
}
static_assert(scan_code::kF10 == scan_code::kF1 + 9);
constexpr DecodedKey kF1 = FunctionKey(1), kF2 = FunctionKey(2), kF3 = FunctionKey(3),
                     kF4 = FunctionKey(4), kF5 = FunctionKey(5), kF6 = FunctionKey(6),
                     kF7 = FunctionKey(7), kF8 = FunctionKey(8), kF9 = FunctionKey(9),
                     kF10 = FunctionKey(10), kF11 = Extended(scan_code::kF11),
                     kF12 = Extended(scan_code::kF12);
constexpr DecodedKey kHome = Extended(scan_code::kHome), kUp = Extended(scan_code::kUp),
                     kPageUp = Extended(scan_code::kPageUp), kLeft = Extended(scan_code::kLeft),
                     kRight = Extended(scan_code::kRight), kEnd = Extended(scan_code::kEnd),
                     kDown = Extended(scan_code::kDown), kPageDown = Extended(scan_code::kPageDown),
                     kInsert = Extended(scan_code::kInsert), kDelete = Extended(scan_code::kDelete),
                     kShiftTab = Extended(scan_code::kShiftTab);
constexpr DecodedKey kEnter = Key(key_code::kEnter, scan_code::kEnter),
                     kBackspace = Key(key_code::kBackspace, scan_code::kBackspace),
                     kTab = Key(key_code::kTab, scan_code::kTab),
                     kEsc = Key(key_code::kEscape, scan_code::kEscape);

// Sequences that are keys. A CSI sequence ending in a letter means the
// same with the parameter "1" (no modifier) as with none.
struct SequenceKey {
  Kind kind;
  std::string_view parameters;
  char final;
  DecodedKey key;
};
constexpr SequenceKey kSequenceKeys[] = {
    {Kind::kCsi, "", 'A', kUp},
    {Kind::kCsi, "", 'B', kDown},
    {Kind::kCsi, "", 'C', kRight},
    {Kind::kCsi, "", 'D', kLeft},
    {Kind::kCsi, "", 'H', kHome},
    {Kind::kCsi, "", 'F', kEnd},
    {Kind::kCsi, "", 'Z', kShiftTab},
    // st outside keypad-transmit mode (which the programs never ask for):
    // Delete as CSI P (the DCH it performs itself), Insert as CSI 4 h.
    {Kind::kCsi, "", 'P', kDelete},
    {Kind::kCsi, "4", 'h', kInsert},
    {Kind::kCsi, "", 'Q', kF2},
    {Kind::kCsi, "", 'R', kF3},
    {Kind::kCsi, "", 'S', kF4},
    {Kind::kCsi, "1", '~', kHome},
    {Kind::kCsi, "2", '~', kInsert},
    {Kind::kCsi, "3", '~', kDelete},
    {Kind::kCsi, "4", '~', kEnd},
    {Kind::kCsi, "5", '~', kPageUp},
    {Kind::kCsi, "6", '~', kPageDown},
    {Kind::kCsi, "7", '~', kHome},
    {Kind::kCsi, "8", '~', kEnd},
    {Kind::kCsi, "11", '~', kF1},
    {Kind::kCsi, "12", '~', kF2},
    {Kind::kCsi, "13", '~', kF3},
    {Kind::kCsi, "14", '~', kF4},
    {Kind::kCsi, "15", '~', kF5},
    {Kind::kCsi, "17", '~', kF6},
    {Kind::kCsi, "18", '~', kF7},
    {Kind::kCsi, "19", '~', kF8},
    {Kind::kCsi, "20", '~', kF9},
    {Kind::kCsi, "21", '~', kF10},
    {Kind::kCsi, "23", '~', kF11},
    {Kind::kCsi, "24", '~', kF12},
    // SS3: the cursor keys in application mode, Enter and F1-F4.
    {Kind::kSs3, "", 'A', kUp},
    {Kind::kSs3, "", 'B', kDown},
    {Kind::kSs3, "", 'C', kRight},
    {Kind::kSs3, "", 'D', kLeft},
    {Kind::kSs3, "", 'H', kHome},
    {Kind::kSs3, "", 'F', kEnd},
    {Kind::kSs3, "", 'M', kEnter},
    {Kind::kSs3, "", 'P', kF1},
    {Kind::kSs3, "", 'Q', kF2},
    {Kind::kSs3, "", 'R', kF3},
    {Kind::kSs3, "", 'S', kF4},
    // The keypad in application mode.
    {Kind::kSs3, "", 'j', Plain('*')},
    {Kind::kSs3, "", 'k', Plain('+')},
    {Kind::kSs3, "", 'l', Plain(',')},
    {Kind::kSs3, "", 'm', Plain('-')},
    {Kind::kSs3, "", 'n', Plain('.')},
    {Kind::kSs3, "", 'o', Plain('/')},
    {Kind::kSs3, "", 'p', Plain('0')},
    {Kind::kSs3, "", 'q', Plain('1')},
    {Kind::kSs3, "", 'r', Plain('2')},
    {Kind::kSs3, "", 's', Plain('3')},
    {Kind::kSs3, "", 't', Plain('4')},
    {Kind::kSs3, "", 'u', Plain('5')},
    {Kind::kSs3, "", 'v', Plain('6')},
    {Kind::kSs3, "", 'w', Plain('7')},
    {Kind::kSs3, "", 'x', Plain('8')},
    {Kind::kSs3, "", 'y', Plain('9')},
    {Kind::kSs3, "", 'X', Plain('=')},
    // The Linux console's F1-F5.
    {Kind::kLinuxFunction, "", 'A', kF1},
    {Kind::kLinuxFunction, "", 'B', kF2},
    {Kind::kLinuxFunction, "", 'C', kF3},
    {Kind::kLinuxFunction, "", 'D', kF4},
    {Kind::kLinuxFunction, "", 'E', kF5},
};

// Control bytes that are not simply Ctrl and a letter.
struct ControlKey {
  char32_t byte;
  DecodedKey key;
};
constexpr ControlKey kControlKeys[] = {
    {0x0D, kEnter},
    {0x0A, kEnter},
    {0x7F, kBackspace},
    {0x08, kBackspace},
    {0x09, kTab},
    {0x03, kBreak},
    {0x1A, kSuspend},
    {0x00, Extended(scan_code::kCtrlAt)},  // Ctrl-@ (Ctrl-2), an extended key on
                                           // the PC
};

// Alt (Meta) with a key: ESC and that key's byte.
constexpr ControlKey kAltKeys[] = {
    {0x09, kShiftTab},  // the Linux console's Shift-Tab
    {0x03, kBreak},     // Ctrl-C stays the break request with Alt held
};

// One colour component as X writes a colour (rgb:R/G/B): 1 to 4 hex digits,
// scaled to 8 bits.
std::optional<uint32_t> ColourComponent(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  uint32_t value = 0;
  for (const char c : digits) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  const uint32_t largest = (1u << (4 * digits.size())) - 1;
  return (value * 255 + largest / 2) / largest;
}

// "4;N;rgb:R/G/B", the answer to a palette query.
std::optional<DecodedKey> PaletteReport(std::string_view text) {
  if (text.substr(0, 2) != "4;") return std::nullopt;
  text.remove_prefix(2);
  const size_t semicolon = text.find(';');
  if (semicolon == 0 || semicolon == std::string_view::npos || semicolon > 3) return std::nullopt;
  unsigned index = 0;
  for (const char c : text.substr(0, semicolon)) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<unsigned>(c - '0');
  }
  text.remove_prefix(semicolon + 1);
  if (index > 255 || text.substr(0, 4) != "rgb:") return std::nullopt;
  text.remove_prefix(4);
  uint32_t rgb = 0;
  for (int component = 0; component < 3; ++component) {
    const size_t end = component < 2 ? text.find('/') : text.size();
    if (end == std::string_view::npos) return std::nullopt;
    const std::optional<uint32_t> value = ColourComponent(text.substr(0, end));
    if (!value) return std::nullopt;
    rgb = (rgb << 8) | *value;
    text.remove_prefix(component < 2 ? end + 1 : end);
  }
  DecodedKey report;
  report.report =
      TerminalReport{TerminalReport::Kind::kPaletteColour, static_cast<uint8_t>(index), rgb};
  return report;
}

std::optional<DecodedKey> PaletteAnswer(const KeyUnit& unit) {
  return PaletteReport(unit.Parameters());
}

// "1$rPs q", the answer to DECRQSS for DECSCUSR (DCS $ q SP q ST): the
// request was valid (1) and the cursor style is Ps, as CSI Ps SP q would set
// it. Only the styles xterm defines (0-6, no digits for 0) are taken.
std::optional<DecodedKey> CursorStyleAnswer(const KeyUnit& unit) {
  std::string_view text = unit.Parameters();
  text.remove_prefix(3);
  text.remove_suffix(2);
  if (text.size() > 1 || (text.size() == 1 && (text[0] < '0' || text[0] > '6'))) {
    return std::nullopt;
  }
  DecodedKey report;
  report.report.kind = TerminalReport::Kind::kCursorStyle;
  report.report.cursorStyle = text.empty() ? 0 : static_cast<uint8_t>(text[0] - '0');
  return report;
}

// The decimal number of text, if it is one (at most three digits).
std::optional<uint32_t> SmallNumber(std::string_view text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

// Splits text at each separator into at most N fields; nothing where it
// has more.
template <size_t N>
std::optional<std::array<std::string_view, N>> Fields(std::string_view text, char separator,
                                                      size_t& count) {
  std::array<std::string_view, N> fields{};
  count = 0;
  for (;;) {
    if (count == N) return std::nullopt;
    const size_t end = text.find(separator);
    fields[count++] = text.substr(0, end);
    if (end == std::string_view::npos) return fields;
    text.remove_prefix(end + 1);
  }
}

// The colour of three decimal components, each 0-255.
std::optional<uint32_t> Rgb(std::string_view red, std::string_view green, std::string_view blue) {
  uint32_t rgb = 0;
  for (const std::string_view component : {red, green, blue}) {
    const std::optional<uint32_t> value = SmallNumber(component);
    if (!value || *value > 255) return std::nullopt;
    rgb = (rgb << 8) | *value;
  }
  return rgb;
}

// The 24-bit foreground colour of SGR parameters as a terminal reports them:
// 38;2;R;G;B, 38:2:R:G:B, or 38:2:I:R:G:B with a colour space I (which
// xterm leaves empty).
std::optional<uint32_t> DirectForeground(std::string_view parameters) {
  size_t count = 0;
  const auto groups = Fields<16>(parameters, ';', count);
  if (!groups) return std::nullopt;
  for (size_t i = 0; i < count; ++i) {
    const std::string_view group = (*groups)[i];
    if (group == "38" && i + 4 < count && (*groups)[i + 1] == "2") {
      return Rgb((*groups)[i + 2], (*groups)[i + 3], (*groups)[i + 4]);
    }
    size_t subCount = 0;
    const auto sub = Fields<6>(group, ':', subCount);
    if (!sub || subCount < 5 || (*sub)[0] != "38" || (*sub)[1] != "2") continue;
    const size_t red = subCount == 6 ? 3 : 2;
    return Rgb((*sub)[red], (*sub)[red + 1], (*sub)[red + 2]);
  }
  return std::nullopt;
}

// "1$r...m", the answer to DECRQSS for SGR: the rendition in force.
std::optional<DecodedKey> RenditionAnswer(const KeyUnit& unit) {
  std::string_view text = unit.Parameters();
  text.remove_prefix(3);
  text.remove_suffix(1);
  DecodedKey report;
  report.report.kind = TerminalReport::Kind::kRendition;
  if (const std::optional<uint32_t> rgb = DirectForeground(text)) {
    report.report.directForeground = true;
    report.report.rgb = *rgb;
  }
  return report;
}

std::optional<DecodedKey> DeviceAttributes(const KeyUnit&) {
  DecodedKey report;
  report.report.kind = TerminalReport::Kind::kDeviceAttributes;
  return report;
}

std::optional<DecodedKey> Sequence(const KeyUnit& unit) {
  std::string_view parameters = unit.Parameters();
  const bool letter = unit.final >= 'A' && unit.final <= 'Z';
  if (unit.kind == Kind::kCsi && letter && parameters == "1") parameters = "";
  for (const SequenceKey& row : kSequenceKeys) {
    if (row.kind == unit.kind && row.final == unit.final && row.parameters == parameters) {
      return row.key;
    }
  }
  return std::nullopt;  // unknown or modified: no key
}

std::optional<DecodedKey> Control(const KeyUnit& unit) {
  const char32_t byte = unit.codePoint;
  for (const ControlKey& row : kControlKeys) {
    if (row.byte == byte) return row.key;
  }
  // Ctrl-A to Ctrl-Z and Ctrl-\ ] ^ _: the control character and the
  // key's scan code. C1 controls are no keys.
  if (byte < 0x20) return Key(static_cast<uint8_t>(byte), scan_code::OfAscii(uint8_t(byte + 0x40)));
  return std::nullopt;
}

std::optional<DecodedKey> AltKey(const KeyUnit& unit) {
  for (const ControlKey& row : kAltKeys) {
    if (row.byte == unit.codePoint) return row.key;
  }
  return std::nullopt;
}

std::optional<DecodedKey> Text(const KeyUnit& unit) {
  const char32_t codePoint = unit.codePoint;
  if (codePoint < 0x80) {
    if (codePoint < 0x20 || codePoint == 0x7F) return std::nullopt;
    return Plain(static_cast<char>(codePoint));
  }
  const std::optional<uint8_t> byte = UnicodeToCp437(codePoint);
  // The glyph forms of the control bytes (U+2190 is 0x1B) would act as
  // control keys, not as the text that was typed: they are no keys either.
  if (!byte || *byte < 0x20 || *byte == 0x7F) return std::nullopt;
  return Key(*byte, 0);
}

std::optional<DecodedKey> Escape(const KeyUnit&) { return kEsc; }
std::optional<DecodedKey> Swallowed(const KeyUnit&) { return std::nullopt; }

template <Kind kind>
bool Is(const KeyUnit& unit) {
  return unit.kind == kind;
}
bool IsLate(const KeyUnit& unit) { return unit.late; }
bool IsSequence(const KeyUnit& unit) {
  return unit.kind == Kind::kCsi || unit.kind == Kind::kSs3 || unit.kind == Kind::kLinuxFunction;
}
// CSI < button ; column ; row, and M (press) or m (release).
bool IsSgrMouse(const KeyUnit& unit) {
  return unit.kind == Kind::kCsi && unit.Parameters().starts_with('<') &&
         (unit.final == 'M' || unit.final == 'm');
}
// CSI button ; column ; row M, all decimal.
bool IsUrxvtMouse(const KeyUnit& unit) {
  if (unit.kind != Kind::kCsi || unit.final != 'M') return false;
  const std::string_view parameters = unit.Parameters();
  size_t separators = 0;
  for (char c : parameters) {
    if (c == ';') {
      ++separators;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return separators == 2;
}
// OSC 4 ; index ; colour: the answer to a palette query.
bool IsPaletteAnswer(const KeyUnit& unit) {
  return unit.kind == Kind::kControlString && unit.codePoint == 0x9D && !unit.parametersCut &&
         unit.Parameters().starts_with("4;");
}
// DCS 1 $ r ... SP q: the answer to a cursor-style request. A refusal
// (DCS 0 $ r) and a string too long to be kept whole are not.
bool IsCursorStyleAnswer(const KeyUnit& unit) {
  const std::string_view text = unit.Parameters();
  return unit.kind == Kind::kControlString && unit.codePoint == 0x90 && !unit.parametersCut &&
         text.size() >= 5 && text.starts_with("1$r") && text.ends_with(" q");
}
// DCS 1 $ r ... m: the answer to a rendition request, kept whole.
bool IsRenditionAnswer(const KeyUnit& unit) {
  const std::string_view text = unit.Parameters();
  return unit.kind == Kind::kControlString && unit.codePoint == 0x90 && !unit.parametersCut &&
         text.size() >= 4 && text.starts_with("1$r") && text.ends_with('m');
}
// CSI ? ... c: the answer to a device-attributes request, however many
// parameters it has.
bool IsDeviceAttributes(const KeyUnit& unit) {
  return unit.kind == Kind::kCsi && unit.final == 'c' && !unit.hasIntermediates &&
         unit.Parameters().starts_with('?');
}
bool IsCutOrWithIntermediates(const KeyUnit& unit) {
  return IsSequence(unit) && (unit.hasIntermediates || unit.parametersCut);
}

// What a unit is, as rows: the first row that takes the unit decides.
struct Rule {
  bool (*takes)(const KeyUnit&);
  std::optional<DecodedKey> (*key)(const KeyUnit&);
};
constexpr Rule kRules[] = {
    // The rest of a key split by a slow line after its ESC had become the
    // Escape key: swallowed (Escape does nothing in a field, so nothing is
    // lost), never typed as "[D".
    {IsLate, Swallowed},
    // Mouse reports, left on by another program: X10 (CSI M and three
    // bytes), SGR and urxvt.
    {Is<Kind::kMouse>, Swallowed},
    {IsSgrMouse, Swallowed},
    {IsUrxvtMouse, Swallowed},
    // The terminal's answers to the palette queries: reports, not keys.
    {IsPaletteAnswer, PaletteAnswer},
    // The answer to the cursor-style request; one with a style that is not
    // xterm's is nothing.
    {IsCursorStyleAnswer, CursorStyleAnswer},
    // The answer to the rendition request, which says whether the terminal
    // kept a 24-bit colour.
    {IsRenditionAnswer, RenditionAnswer},
    {IsDeviceAttributes, DeviceAttributes},
    // Other answers of a terminal: OSC, DCS, APC, PM, SOS.
    {Is<Kind::kControlString>, Swallowed},
    // Bytes that are no character of the set, such as a lead byte broken
    // off its trail byte.
    {Is<Kind::kNotACharacter>, Swallowed},
    // A sequence with intermediate bytes, or with more parameters than are
    // kept (a flood of them).
    {IsCutOrWithIntermediates, Swallowed},
    // CSI and SS3, in 7-bit and 8-bit form, and the Linux console's F1-F5:
    // the keys of kSequenceKeys, nothing else.
    {IsSequence, Sequence},
    {Is<Kind::kEscape>, Escape},
    // Alt held: only what the Linux console sends for Shift-Tab, and Ctrl-C.
    {Is<Kind::kAltKey>, AltKey},
    {Is<Kind::kControl>, Control},
    // Text: its CP437 form, or nothing.
    {Is<Kind::kCharacter>, Text},
};

}  // namespace

std::optional<DecodedKey> MapKeyUnit(const KeyUnit& unit) {
  for (const Rule& rule : kRules) {
    if (rule.takes(unit)) return rule.key(unit);
  }
  return std::nullopt;
}

}  // namespace velko
