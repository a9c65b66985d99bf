// Turns the bytes a terminal sends for key presses into the PC keyboard's
// (character, scan code) pairs.
//
// Accepted: CSI and SS3 cursor and editing keys with the common terminfo
// forms (Home and End as CSI H/F, SS3 H/F, CSI 1~/4~ and CSI 7~/8~), the
// Linux console's forms (ESC TAB for Shift-Tab, CSI [A-E for F1-F5), the
// keypad's SS3 forms, Backspace as 0x7F or 0x08, Enter as CR, LF or SS3 M,
// control characters, and UTF-8 text mapped to CP437. Ctrl-C (0x03) is the
// break request. A lone ESC is the Escape key once kLoneEscapeMicroseconds
// pass without a following byte; bytes that arrive together are parsed at
// once. Sequences the decoder does not know are swallowed whole, never typed
// as text, and so is a sequence cut short by the timeout.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/machine.h"

namespace velko {

struct DecodedKey {
  bool isBreak = false;  // Ctrl-C: the break request, not a key
  KeyStroke key;
  bool operator==(const DecodedKey& other) const {
    return isBreak == other.isBreak && key.character == other.key.character &&
           key.scanCode == other.key.scanCode;
  }
};

// For a terminal whose character set has one byte per character and is not
// UTF-8: the CP437 byte of each byte 0x80-0xFF, or -1 where CP437 has no such
// character.
using SingleByteInput = std::array<int16_t, 256>;

class KeyDecoder {
 public:
  static constexpr uint64_t kLoneEscapeMicroseconds = 25000;

  KeyDecoder() = default;
  // Bytes from 0x80 up are characters of that set, not UTF-8.
  explicit KeyDecoder(const SingleByteInput& characterSet) : singleByte_(characterSet) {}

  // Bytes read at nowMicroseconds; the keys they complete are appended.
  void Feed(std::string_view bytes, uint64_t nowMicroseconds, std::vector<DecodedKey>& out);
  // No byte has come until nowMicroseconds: a lone ESC that waited long
  // enough becomes Escape, an unfinished sequence is dropped.
  void Expire(uint64_t nowMicroseconds, std::vector<DecodedKey>& out);
  // When Expire next has something to do, if anything is pending.
  std::optional<uint64_t> Deadline() const;

 private:
  // Decodes from the front of pending_; returns false when the front is an
  // unfinished sequence that needs more bytes.
  bool DecodeOne(std::vector<DecodedKey>& out);

  // The length of the character at the front of text (0: incomplete).
  size_t CharacterLength(std::string_view text) const;

  std::optional<SingleByteInput> singleByte_;
  std::string pending_;
  uint64_t pendingSince_ = 0;
};

// The PC scan code of a plain ASCII key on a US keyboard (letters, digits,
// punctuation, space, and the control keys), 0 when there is none.
uint8_t ScanCodeForAscii(uint8_t character);

}  // namespace velko
