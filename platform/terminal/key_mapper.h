// Which PC key a unit of terminal input is (key_tokeniser.h): the PC
// keyboard's (character, scan code) pair, the break request, or nothing.
//
// Keys: CSI and SS3 cursor and editing keys with the common terminfo forms
// (Home and End as CSI H/F, SS3 H/F, CSI 1~/4~ and CSI 7~/8~), the Linux
// console's ESC TAB for Shift-Tab and CSI [A-E for F1-F5, the keypad's SS3
// forms, Backspace as DEL or BS, Enter as CR, LF or SS3 M, the control
// characters, and text mapped to CP437. Ctrl-C is the break request, with
// Alt too; Ctrl-Z the suspend request. The terminal's answers to palette,
// cursor-style (DECRQSS) and device-attribute queries are reports. Nothing
// else is a key: unknown and modified sequences, mouse reports, control
// strings, Alt with a character, 8-bit controls, late sequences, characters
// without a CP437 form. Each of these is one row of the mapper's rule table,
// tried in order. Pure.
#pragma once

#include <cstdint>
#include <optional>

#include "console/machine.h"
#include "platform/terminal/key_tokeniser.h"

namespace velko {

// What the terminal says in answer to a query, which is no key either.
struct TerminalReport {
  enum class Kind : uint8_t {
    kNone,
    kPaletteColour,     // OSC 4 ; index ; rgb:R/G/B (the answer to OSC 4 ; index ; ?)
    kDeviceAttributes,  // CSI ? ... c (the answer to DA1, CSI c)
    kCursorStyle,       // DCS 1 $ r Ps SP q ST (the answer to DECRQSS for DECSCUSR)
    kRendition,         // DCS 1 $ r ... m ST (the answer to DECRQSS for SGR)
  };
  Kind kind = Kind::kNone;
  uint8_t index = 0;        // the palette entry
  uint32_t rgb = 0;         // its colour, 0xRRGGBB
  uint8_t cursorStyle = 0;  // the DECSCUSR Ps the cursor has now (0-6)
  // A rendition holds a 24-bit foreground colour (SGR 38;2 or 38:2), rgb.
  bool directForeground = false;
  bool operator==(const TerminalReport&) const = default;
};

struct DecodedKey {
  bool isBreak = false;  // Ctrl-C: the break request, not a key
  KeyStroke key;
  // Ctrl-Z: the suspend request of job control (raw mode turns off the
  // terminal's own SIGTSTP), not a key.
  bool isSuspend = false;
  // A report from the terminal (kind kNone: none), not a key.
  TerminalReport report{};
  bool operator==(const DecodedKey& other) const {
    return isBreak == other.isBreak && isSuspend == other.isSuspend && report == other.report &&
           key.character == other.key.character && key.scanCode == other.key.scanCode;
  }
};

std::optional<DecodedKey> MapKeyUnit(const KeyUnit& unit);

}  // namespace velko
