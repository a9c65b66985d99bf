#include "platform/terminal/key_tokeniser.h"

namespace velko {
namespace {

constexpr uint8_t kEscapeByte = 0x1B;
constexpr uint8_t kBell = 0x07;
constexpr uint8_t kCancel = 0x18;
constexpr uint8_t kSubstitute = 0x1A;

// The C1 controls that begin a sequence, as one byte (0x9B) or, the same
// control, as ESC and a byte 0x40 lower (ESC [); and the unit each begins.
struct Introducer {
  char32_t control;
  KeyUnit::Kind kind;
};
constexpr Introducer kIntroducers[] = {
    {0x9B, KeyUnit::Kind::kCsi},            // CSI, ESC [
    {0x8F, KeyUnit::Kind::kSs3},            // SS3, ESC O
    {0x90, KeyUnit::Kind::kControlString},  // DCS, ESC P
    {0x98, KeyUnit::Kind::kControlString},  // SOS, ESC X
    {0x9D, KeyUnit::Kind::kControlString},  // OSC, ESC ]
    {0x9E, KeyUnit::Kind::kControlString},  // PM, ESC ^
    {0x9F, KeyUnit::Kind::kControlString},  // APC, ESC _
};

// The C1 control that ESC and this byte stand for (ESC [ is CSI), or 0.
char32_t C1ForEscapeByte(uint8_t byte) {
  return byte >= 0x40 && byte <= 0x5F ? char32_t{byte} + 0x40 : 0;
}

bool IsParameterByte(uint8_t c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediateByte(uint8_t c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinalByte(uint8_t c) { return c >= 0x40 && c <= 0x7E; }
bool IsControlByte(uint8_t c) { return c < 0x20 || c == 0x7F; }
// What a noisy line puts into a sequence: bytes that are in no sequence
// and, there, no key either (a key's sequence is sent whole).
bool IsLineNoise(uint8_t c) { return c == 0x00 || c == kCancel || c == kSubstitute || c == 0xFF; }

}  // namespace

KeyTokeniser::KeyTokeniser(std::shared_ptr<InputCharacterSet> characters)
    : characters_(characters ? std::move(characters) : std::make_shared<Utf8Input>()) {}

void KeyTokeniser::Feed(std::string_view bytes, uint64_t now, std::vector<KeyUnit>& out) {
  if (bytes.empty()) return;
  // What waited for these bytes too long has its end first.
  Expire(now, out);
  for (char c : bytes) Take(static_cast<uint8_t>(c), now, out);
}

void KeyTokeniser::Expire(uint64_t now, std::vector<KeyUnit>& out) {
  const bool undecidedEscape = state_ == State::kEscape && !late_;
  if (undecidedEscape && now >= EscapeDecidedAt()) {
    Emit(KeyUnit::Kind::kEscape, out);
    late_ = true;  // what completes its sequence from now on is late
  }
  if (heldLength_ > 0 && now >= heldSince_ + kUnendedStringMicroseconds) {
    EndUnendedString(now, out);
  }
  // A lone ESC held for an answer is decided above, never dropped.
  if (state_ != State::kGround && !(state_ == State::kEscape && !late_) &&
      now >= lastByteAt_ + kLateMicroseconds) {
    BackToGround();
  }
}

std::optional<uint64_t> KeyTokeniser::Deadline() const {
  std::optional<uint64_t> deadline;
  if (state_ == State::kEscape && !late_) deadline = EscapeDecidedAt();
  if (heldLength_ > 0) {
    const uint64_t unended = heldSince_ + kUnendedStringMicroseconds;
    if (!deadline || unended < *deadline) deadline = unended;
  }
  return deadline;
}

uint64_t KeyTokeniser::EscapeDecidedAt() const {
  const uint64_t alone = escapeAt_ + kLoneEscapeMicroseconds;
  return answersDueUntil_ && *answersDueUntil_ > alone ? *answersDueUntil_ : alone;
}

void KeyTokeniser::Emit(KeyUnit::Kind kind, std::vector<KeyUnit>& out, char32_t codePoint) {
  KeyUnit unit;
  unit.kind = kind;
  unit.codePoint = codePoint;
  out.push_back(unit);
}

void KeyTokeniser::BackToGround() {
  state_ = State::kGround;
  late_ = false;
  characterLength_ = 0;
  heldLength_ = 0;
}

void KeyTokeniser::Take(uint8_t byte, uint64_t now, std::vector<KeyUnit>& out) {
  pausedBefore_ = now > lastByteAt_ + kLoneEscapeMicroseconds;
  lastByteAt_ = now;
  switch (state_) {
    case State::kGround:
      Ground(byte, now, out);
      return;
    case State::kEscape:
      AfterEscape(byte, now, out);
      return;
    case State::kSequenceStart:
    case State::kParameters:
    case State::kIntermediates:
    case State::kLinuxFunction:
      InSequence(byte, now, out);
      return;
    case State::kMouse:
      if (--mouseBytesLeft_ == 0) {
        unit_.kind = KeyUnit::Kind::kMouse;
        out.push_back(unit_);
        BackToGround();
      }
      return;
    case State::kControlString:
    case State::kControlStringEsc:
      InControlString(byte, now, out);
      return;
    case State::kCharacter:
    case State::kAltCharacter:
      character_[characterLength_++] = static_cast<char>(byte);
      DecodeCharacter(now, out);
      return;
  }
}

void KeyTokeniser::Ground(uint8_t byte, uint64_t now, std::vector<KeyUnit>& out) {
  if (byte == kEscapeByte) {
    state_ = State::kEscape;
    late_ = false;
    escapeAt_ = now;
  } else if (IsControlByte(byte)) {
    Emit(KeyUnit::Kind::kControl, out, byte);
  } else if (byte < 0x80) {
    Emit(KeyUnit::Kind::kCharacter, out, byte);
  } else {
    state_ = State::kCharacter;
    character_[0] = static_cast<char>(byte);
    characterLength_ = 1;
    DecodeCharacter(now, out);
  }
}

void KeyTokeniser::AfterEscape(uint8_t byte, uint64_t now, std::vector<KeyUnit>& out) {
  if (byte == kEscapeByte) {
    // The first ESC stands alone: it is the Escape key (unless it has been
    // already); the second begins anew.
    if (!late_) Emit(KeyUnit::Kind::kEscape, out);
    late_ = false;
    escapeAt_ = now;
    return;
  }
  if (BeginSequence(C1ForEscapeByte(byte), true)) return;
  if (late_) {
    // An Escape key and then a key of its own, not the rest of a sequence.
    BackToGround();
    Ground(byte, now, out);
  } else if (byte < 0x80) {
    Emit(KeyUnit::Kind::kAltKey, out, byte);
    BackToGround();
  } else {
    state_ = State::kAltCharacter;
    character_[0] = static_cast<char>(byte);
    characterLength_ = 1;
    DecodeCharacter(now, out);
  }
}

bool KeyTokeniser::BeginSequence(char32_t introducer, bool afterEscape) {
  for (const Introducer& row : kIntroducers) {
    if (row.control != introducer) continue;
    unit_ = KeyUnit{};
    unit_.late = afterEscape && late_;
    unit_.kind = row.kind;
    if (row.kind == KeyUnit::Kind::kControlString) unit_.codePoint = introducer;
    state_ =
        row.kind == KeyUnit::Kind::kControlString ? State::kControlString : State::kSequenceStart;
    return true;
  }
  return false;
}

void KeyTokeniser::InSequence(uint8_t byte, uint64_t now, std::vector<KeyUnit>& out) {
  if (IsLineNoise(byte)) return;
  if (state_ == State::kSequenceStart) {
    state_ = State::kParameters;
    // The Linux console's F1-F5: CSI [ and a letter.
    if (byte == '[' && unit_.kind == KeyUnit::Kind::kCsi) {
      state_ = State::kLinuxFunction;
      return;
    }
  }
  if (state_ == State::kLinuxFunction) {
    if (IsFinalByte(byte)) {
      unit_.kind = KeyUnit::Kind::kLinuxFunction;
      unit_.final = static_cast<char>(byte);
      out.push_back(unit_);
      BackToGround();
      return;
    }
  } else if (IsParameterByte(byte) && state_ == State::kParameters) {
    if (unit_.parameterLength < KeyUnit::kMaxParameterBytes) {
      unit_.parameterBytes[unit_.parameterLength++] = static_cast<char>(byte);
    } else {
      unit_.parametersCut = true;
    }
    return;
  } else if (IsIntermediateByte(byte)) {
    unit_.hasIntermediates = true;
    state_ = State::kIntermediates;
    return;
  } else if (IsFinalByte(byte)) {
    unit_.final = static_cast<char>(byte);
    if (unit_.kind == KeyUnit::Kind::kCsi && byte == 'M' && unit_.parameterLength == 0 &&
        !unit_.parametersCut && !unit_.hasIntermediates) {
      // X10 mouse report: button, column and row follow as three bytes.
      state_ = State::kMouse;
      mouseBytesLeft_ = 3;
      return;
    }
    out.push_back(unit_);
    BackToGround();
    return;
  }
  // A byte that cannot be part of the sequence ends it: what came before
  // is dropped, the byte is a unit of its own.
  BackToGround();
  Ground(byte, now, out);
}

void KeyTokeniser::InControlString(uint8_t byte, uint64_t now, std::vector<KeyUnit>& out) {
  if (IsLineNoise(byte)) return;
  if (state_ == State::kControlStringEsc) {
    if (byte != '\\' && byte != kEscapeByte && heldLength_ > 0) {
      // Not ST: the ESC of a key typed after a string that never ended.
      EndUnendedString(now, out);
      Ground(kEscapeByte, now, out);
      Take(byte, now, out);
      return;
    }
    out.push_back(unit_);
    BackToGround();
    if (byte == kEscapeByte) {
      // ESC ESC: the first was a broken ST (rxvt-unicode ends its answers
      // to ST queries so), the second begins something new.
      Take(byte, now, out);
    } else if (byte != '\\') {
      // Not ST: the string ended at that ESC, which begins something new.
      Ground(kEscapeByte, now, out);
      Take(byte, now, out);
    }
    return;
  }
  if (byte == kEscapeByte) {
    state_ = State::kControlStringEsc;
    return;
  }
  if (!IsControlByte(byte) || byte == 0x7F) {  // the string's content
    if (heldLength_ == kMaxHeldBytes) {
      // More than any answer would bring after a pause: keys.
      EndUnendedString(now, out);
      Take(byte, now, out);
      return;
    }
    if (heldLength_ > 0 || pausedBefore_) {
      if (heldLength_ == 0) heldSince_ = now;
      held_[heldLength_++] = static_cast<char>(byte);
    }
    if (unit_.parameterLength < KeyUnit::kMaxParameterBytes) {
      unit_.parameterBytes[unit_.parameterLength++] = static_cast<char>(byte);
    } else {
      unit_.parametersCut = true;
    }
    return;
  }
  if (byte != kBell && heldLength_ > 0) {
    // Keys typed after a string that never ended, and then this one.
    EndUnendedString(now, out);
    Ground(byte, now, out);
    return;
  }
  out.push_back(unit_);
  BackToGround();
  // BEL ends the string; any other control byte is a key of its own.
  if (byte != kBell) Ground(byte, now, out);
}

void KeyTokeniser::EndUnendedString(uint64_t now, std::vector<KeyUnit>& out) {
  const std::array<char, kMaxHeldBytes> held = held_;
  const size_t length = heldLength_;
  BackToGround();
  for (size_t i = 0; i < length; ++i) Take(static_cast<uint8_t>(held[i]), now, out);
}

void KeyTokeniser::DecodeCharacter(uint64_t now, std::vector<KeyUnit>& out) {
  const std::string_view bytes(character_.data(), characterLength_);
  InputCharacterSet::Character decoded = characters_->Decode(bytes);
  if (decoded.length == 0) {
    if (characterLength_ < character_.size()) return;  // the rest is still to come
    decoded = InputCharacterSet::Character{1, std::nullopt};
  }
  const bool afterEscape = state_ == State::kAltCharacter;
  // The bytes after the character, to be split afresh.
  std::array<char, InputCharacterSet::kMaxCharacterBytes> rest{};
  const size_t restLength = characterLength_ - decoded.length;
  for (size_t i = 0; i < restLength; ++i) rest[i] = character_[decoded.length + i];
  BackToGround();

  // An 8-bit control: the code point of one, or a byte of the C1 range
  // that the set has no character for.
  char32_t c1 = 0;
  if (decoded.codePoint && *decoded.codePoint >= 0x80 && *decoded.codePoint <= 0x9F) {
    c1 = *decoded.codePoint;
  } else if (!decoded.codePoint && decoded.length == 1) {
    const auto byte = static_cast<uint8_t>(bytes[0]);
    if (byte >= 0x80 && byte <= 0x9F) c1 = byte;
  }
  if (afterEscape) {
    Emit(decoded.codePoint ? KeyUnit::Kind::kAltKey : KeyUnit::Kind::kNotACharacter, out,
         decoded.codePoint.value_or(0));
  } else if (c1 != 0) {
    if (!BeginSequence(c1, false)) Emit(KeyUnit::Kind::kControl, out, c1);
  } else if (decoded.codePoint) {
    Emit(KeyUnit::Kind::kCharacter, out, *decoded.codePoint);
  } else {
    Emit(KeyUnit::Kind::kNotACharacter, out);
  }
  for (size_t i = 0; i < restLength; ++i) Take(static_cast<uint8_t>(rest[i]), now, out);
}

}  // namespace velko
