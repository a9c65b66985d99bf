// Splits the bytes a terminal sends into units, each one thing the terminal
// meant: a character, a control byte, the Escape key, a key with Alt, a
// CSI or SS3 sequence, the Linux console's F1-F5, a mouse report, a control
// string (OSC, DCS, APC, PM, SOS). What a unit means as a PC key is the key
// mapper's business (key_mapper.h); this part only finds where units begin
// and end. Pure: bytes and their arrival times in, units out; no terminal.
//
// - A lone ESC is the Escape key once kLoneEscapeMicroseconds pass without
//   a following byte; bytes that arrive together are split at once. While
//   answers to the programs' own queries may be on their way
//   (ExpectAnswersUntil), a lone ESC may begin one that a slow line has
//   split: it waits for its next byte until then.
// - A sequence or character whose bytes are split across reads continues
//   as long as each byte comes within kLateMicroseconds of the one before;
//   after a longer pause what was begun is dropped.
// - Bytes that complete a sequence begun by an ESC already taken as the
//   Escape key (within kLateMicroseconds) form a unit marked late: the rest
//   of a key split by a slow line, never to be typed as text.
// - The 8-bit controls CSI (0x9B), SS3 (0x8F), DCS, SOS, OSC, PM and APC
//   begin their sequences where the character set has no character at
//   that byte (UTF-8, Latin-1), or decodes it as that C1 control.
// - A mouse report in the X10 form (CSI M and three bytes) is one unit;
//   the SGR and urxvt forms are CSI sequences like any other.
// - A control byte inside a sequence ends it (and is a unit of its own), so
//   Enter and Ctrl-C always get through; a control string ends at BEL or
//   ST, or at a control byte. Parameters (and a control string's content)
//   beyond kMaxParameterBytes are not kept, so a flood takes no memory.
// - Bytes no sequence contains and no key is made of inside one, the line
//   noise NUL, CAN, SUB and 0xFF, are dropped there: the sequence goes on.
// - An answer comes in one piece (a slow line pauses it only after an ESC).
//   Bytes that come into a control string after a pause longer than
//   kLoneEscapeMicroseconds are held: with the string's terminator they
//   were its end, but if none comes within kUnendedStringMicroseconds, the
//   string was one that never ends and they are keys typed after it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/terminal/input_character_set.h"

namespace velko {

struct KeyUnit {
  // Enough for a terminal's palette and cursor-style reports in a control
  // string ("4;15;rgb:ffff/ffff/ffff", "1$r2 q").
  static constexpr size_t kMaxParameterBytes = 32;

  enum class Kind : uint8_t {
    kCharacter,      // text: codePoint (ASCII, or a character of the set)
    kNotACharacter,  // bytes that are no character of the set
    kControl,        // a C0 control byte, DEL, or a C1 control: codePoint
    kEscape,         // ESC on its own: the Escape key
    kAltKey,         // ESC and one character or control byte: codePoint
    kCsi,            // CSI, parameters, intermediates, a final byte
    kSs3,            // SS3, parameters, intermediates, a final byte
    kLinuxFunction,  // ESC [ [ and a final byte
    kMouse,          // X10 mouse report
    kControlString,  // OSC, DCS, APC, PM, SOS: codePoint is its C1 introducer,
                     // the parameters its first kMaxParameterBytes bytes
  };

  Kind kind = Kind::kNotACharacter;
  char32_t codePoint = 0;
  char final = 0;
  bool hasIntermediates = false;
  bool parametersCut = false;  // more parameter bytes came than are kept
  bool late = false;           // its ESC had already become the Escape key
  uint8_t parameterLength = 0;
  std::array<char, kMaxParameterBytes> parameterBytes{};

  std::string_view Parameters() const { return {parameterBytes.data(), parameterLength}; }
  bool operator==(const KeyUnit&) const = default;
};

class KeyTokeniser {
 public:
  static constexpr uint64_t kLoneEscapeMicroseconds = 25000;
  static constexpr uint64_t kLateMicroseconds = 500000;
  static constexpr uint64_t kUnendedStringMicroseconds = 100000;
  // The bytes a control string holds back as possible keys.
  static constexpr size_t kMaxHeldBytes = 64;

  // characters: how bytes from 0x80 up form characters; nothing: UTF-8.
  explicit KeyTokeniser(std::shared_ptr<InputCharacterSet> characters = nullptr);

  // Bytes read at nowMicroseconds; the units they complete are appended.
  void Feed(std::string_view bytes, uint64_t nowMicroseconds, std::vector<KeyUnit>& out);
  // No byte has come until nowMicroseconds: a lone ESC that waited long
  // enough becomes the Escape key; what was begun too long ago is dropped.
  void Expire(uint64_t nowMicroseconds, std::vector<KeyUnit>& out);
  // When Expire next has a unit to give, if it has one coming.
  std::optional<uint64_t> Deadline() const;
  // Answers to queries may still arrive until the deadline (nothing: none
  // are awaited any longer).
  void ExpectAnswersUntil(std::optional<uint64_t> deadline) { answersDueUntil_ = deadline; }

 private:
  enum class State : uint8_t {
    kGround,
    kEscape,            // after ESC
    kSequenceStart,     // after CSI or SS3
    kParameters,        // in a CSI or SS3 sequence
    kIntermediates,     // after its intermediate bytes
    kLinuxFunction,     // after ESC [ [
    kMouse,             // in an X10 mouse report's three bytes
    kControlString,     // in an OSC, DCS, APC, PM or SOS
    kControlStringEsc,  // ESC inside one: ST if a backslash follows
    kCharacter,         // in a character of several bytes
    kAltCharacter,      // the same after ESC
  };

  void Take(uint8_t byte, uint64_t now, std::vector<KeyUnit>& out);
  void Ground(uint8_t byte, uint64_t now, std::vector<KeyUnit>& out);
  void AfterEscape(uint8_t byte, uint64_t now, std::vector<KeyUnit>& out);
  void InSequence(uint8_t byte, uint64_t now, std::vector<KeyUnit>& out);
  void InControlString(uint8_t byte, uint64_t now, std::vector<KeyUnit>& out);
  // A control string that ended without its terminator: its content is
  // dropped and the bytes it held are taken again as what they are.
  void EndUnendedString(uint64_t now, std::vector<KeyUnit>& out);
  // When a lone ESC becomes the Escape key.
  uint64_t EscapeDecidedAt() const;
  // Decodes the character bytes gathered so far, once they are complete.
  void DecodeCharacter(uint64_t now, std::vector<KeyUnit>& out);
  // A sequence introducer (ESC [, ESC O, ESC ] ..., or its C1 byte).
  bool BeginSequence(char32_t introducer, bool afterEscape);
  void Emit(KeyUnit::Kind kind, std::vector<KeyUnit>& out, char32_t codePoint = 0);
  void BackToGround();

  std::shared_ptr<InputCharacterSet> characters_;
  State state_ = State::kGround;
  bool late_ = false;  // the pending ESC has been given as the Escape key
  uint64_t escapeAt_ = 0;
  uint64_t lastByteAt_ = 0;
  bool pausedBefore_ = false;  // the byte being taken came after a pause
  KeyUnit unit_;               // the sequence being gathered
  unsigned mouseBytesLeft_ = 0;
  std::array<char, InputCharacterSet::kMaxCharacterBytes> character_{};
  size_t characterLength_ = 0;
  std::optional<uint64_t> answersDueUntil_;
  // The bytes a control string holds (since heldSince_): keys, unless the
  // string's terminator follows them.
  std::array<char, kMaxHeldBytes> held_{};
  size_t heldLength_ = 0;
  uint64_t heldSince_ = 0;
};

}  // namespace velko
