#include "platform/web/browser_keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velko {
namespace {

std::string Describe(const std::vector<DecodedKey>& keys) {
  std::string text;
  for (const DecodedKey& k : keys) {
    text += k.isBreak ? std::string("break ")
                      : "(" + std::to_string(k.key.character) + "," +
                            std::to_string(k.key.scanCode) + ") ";
  }
  return text;
}

DecodedKey Key(uint8_t character, uint8_t scanCode) {
  return DecodedKey{false, KeyStroke{character, scanCode}};
}

struct Modifiers {
  bool ctrl = false, alt = false, shift = false, meta = false;
};

std::vector<DecodedKey> Press(std::string_view name, Modifiers m = {}) {
  BrowserKey key{name, m.ctrl, m.alt, m.shift, m.meta};
  std::vector<DecodedKey> keys;
  PressBrowserKey(key, keys);
  return keys;
}

constexpr Modifiers kCtrl{true, false, false, false};
constexpr Modifiers kAlt{false, true, false, false};
constexpr Modifiers kShift{false, false, true, false};
constexpr Modifiers kMeta{false, false, false, true};
constexpr Modifiers kAltGr{true, true, false, false};

// What a browser reports for each key the programs use, and the PC pair it
// must become: the pairs the terminal platform gives for the same keys.
TEST(BrowserKeyboard, EachKeyBecomesThePcPairOfTheTerminalPlatform) {
  struct Case {
    const char* key;
    Modifiers modifiers;
    std::vector<DecodedKey> expected;
  };
  const Case cases[] = {
      {"a", {}, {Key('a', 30)}},
      {"A", kShift, {Key('A', 30)}},
      {"7", {}, {Key('7', 8)}},
      {" ", {}, {Key(' ', 57)}},
      {"-", {}, {Key('-', 12)}},
      {"Enter", {}, {Key(0x0D, 28)}},
      {"Backspace", {}, {Key(0x08, 14)}},
      {"Tab", {}, {Key(0x09, 15)}},
      {"Tab", kShift, {Key(0, 15)}},
      {"Escape", {}, {Key(0x1B, 1)}},
      {"ArrowUp", {}, {Key(0, 72)}},
      {"ArrowDown", {}, {Key(0, 80)}},
      {"ArrowLeft", {}, {Key(0, 75)}},
      {"ArrowRight", {}, {Key(0, 77)}},
      {"Home", {}, {Key(0, 71)}},
      {"End", {}, {Key(0, 79)}},
      {"Insert", {}, {Key(0, 82)}},
      {"Delete", {}, {Key(0, 83)}},
      {"PageDown", {}, {Key(0, 81)}},
      {"F1", {}, {Key(0, 59)}},
      {"F10", {}, {Key(0, 68)}},
      {"x", kCtrl, {Key(0x18, 45)}},
      {"X", Modifiers{true, false, true, false}, {Key(0x18, 45)}},
      {"c", kCtrl, {DecodedKey{true, KeyStroke{}}}},
      {"\xc3\xab", {}, {Key(0x89, 0)}},  // ë is CP437 0x89
      {"@", kAltGr, {Key('@', 3)}},      // AltGr reports Ctrl and Alt
      // Keys that type nothing.
      {"\xe2\x82\xac", {}, {}},  // € has no CP437 form
      {"Shift", kShift, {}},
      {"Control", kCtrl, {}},
      {"Dead", {}, {}},
      {"Unidentified", {}, {}},
      {"x", kAlt, {}},   // Alt-X: no key of the PC programs
      {"c", kMeta, {}},  // the system's copy
      {"1", kCtrl, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Describe(Press(c.key, c.modifiers)), Describe(c.expected));
  }
}

// A browser event is a whole key: an Escape is never held back waiting for
// the rest of a sequence, and keys typed right after it stay keys of their
// own instead of turning it into an arrow key.
TEST(BrowserKeyboard, EscapeStandsAloneAtOnceWhateverFollows) {
  std::vector<DecodedKey> keys = Press("Escape");
  const std::vector<DecodedKey> bracket = Press("[");
  const std::vector<DecodedKey> letter = Press("A", kShift);
  keys.insert(keys.end(), bracket.begin(), bracket.end());
  keys.insert(keys.end(), letter.begin(), letter.end());
  EXPECT_EQ(Describe(keys), Describe({Key(0x1B, 1), Key('[', 26), Key('A', 30)}));
}

// The page shows a sign for a character the PC cannot take, and only for
// that: never for a key that types nothing on purpose.
TEST(BrowserKeyboard, ACharacterThePcLacksIsToldApart) {
  struct Case {
    const char* key;
    Modifiers modifiers;
    bool lacking;
  };
  const Case cases[] = {
      {"\xe2\x82\xac", {}, true},      // €
      {"\xe6\x97\xa5", {}, true},      // 日
      {"\xe2\x86\x92", {}, true},      // → is CP437's glyph of the control byte 0x1A
      {"\xe2\x82\xac", kAltGr, true},  // € by AltGr
      {"\xc3\xab", {}, false},         // ë is CP437 0x89
      {"a", {}, false},
      {"Shift", kShift, false},
      {"Unidentified", {}, false},
      {"\xe2\x82\xac", kMeta, false},
      {"\xe2\x82\xac", kAlt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    BrowserKey key{c.key, c.modifiers.ctrl, c.modifiers.alt, c.modifiers.shift, c.modifiers.meta};
    EXPECT_EQ(TypesACharacterThePcLacks(key), c.lacking);
    if (c.lacking) {
      EXPECT_EQ(Describe(Press(c.key, c.modifiers)), "");
    }
  }
}

TEST(BrowserKeyboard, KeysInQuickSuccessionAreEachTyped) {
  std::string typed;
  for (const char* key : {"N", "y", "x", "Enter"}) {
    for (const DecodedKey& k : Press(key)) typed.push_back(k.key.character);
  }
  EXPECT_EQ(typed, "Nyx\r");
}

}  // namespace
}  // namespace velko
