// Key scripts and screen readings shared by the field editor tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/headless_machine.h"

namespace velko::field_test {

// An ordinary key has its character and scan code 0; an extended key, such as an arrow, has
// character 0 and is told by its scan code.
struct Key {
  uint8_t character = 0;
  uint8_t scanCode = 0;
};
using Keys = std::vector<Key>;

inline constexpr Key kEnter{key_code::kEnter, 0};
inline constexpr Key kEscape{key_code::kEscape, 0};
inline constexpr Key kTab{key_code::kTab, 0};
inline constexpr Key kBackspace{key_code::kBackspace, 0};
inline constexpr Key kCtrlX{key_code::kCtrlX, 0};
inline constexpr Key kShiftTab{0, scan_code::kShiftTab};
inline constexpr Key kUp{0, scan_code::kUp};
inline constexpr Key kDown{0, scan_code::kDown};
inline constexpr Key kLeft{0, scan_code::kLeft};
inline constexpr Key kRight{0, scan_code::kRight};
inline constexpr Key kInsert{0, scan_code::kInsert};
inline constexpr Key kDelete{0, scan_code::kDelete};
inline constexpr Key kHome{0, scan_code::kHome};
inline constexpr Key kEnd{0, scan_code::kEnd};
inline constexpr Key kPageUp{0, scan_code::kPageUp};
inline constexpr Key kF1{0, scan_code::kF1};
inline constexpr Key kAltX{0, scan_code::kX};

// The cast turns bytes from 128 up, which are negative where char is signed, into their code page
// 437 values.
inline Keys Typed(std::string_view cp437) {
  Keys keys;
  for (char ch : cp437) keys.push_back(Key{static_cast<uint8_t>(ch), 0});
  return keys;
}

// Returns a piece for Script, as in Script({Times(3, kLeft), {kEnter}}). The count must not be
// negative, as the conversion to size_t would make it huge.
inline Keys Times(int count, Key key) { return Keys(static_cast<size_t>(count), key); }

// Joins pieces of a script: Script({kLeft}, Typed("ab"), {kEnter}).
inline Keys Script(std::initializer_list<Keys> pieces) {
  Keys keys;
  for (const Keys& piece : pieces) keys.insert(keys.end(), piece.begin(), piece.end());
  return keys;
}

inline void Press(HeadlessMachine& machine, const Keys& keys) {
  for (const Key& key : keys) machine.PressKey(key.character, key.scanCode);
}

// Covers the whole 80x25 screen with a pattern, so that a test sees every
// cell that a program writes.
inline constexpr uint8_t kBackdropChar = '#';
// A program that writes this very character in this attribute leaves no trace, so the pair has to
// differ from what the tested code draws.
inline constexpr uint8_t kBackdropAttr = 0x4E;
inline void PaintBackdrop(HeadlessMachine& machine) {
  for (unsigned cell = 0; cell < 80 * 25; ++cell) {
    // A cell is two bytes, character then attribute, and the rows follow one another: column 0 of
    // row 1 is cell 80, at 0xB80A0.
    machine.Memory()[0xB8000 + cell * 2] = kBackdropChar;
    machine.Memory()[0xB8000 + cell * 2 + 1] = kBackdropAttr;
  }
}

}  // namespace velko::field_test
