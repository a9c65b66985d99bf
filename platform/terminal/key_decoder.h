// Turns the bytes a terminal sends for key presses into the PC keyboard's
// (character, scan code) pairs: the key tokeniser (key_tokeniser.h) finds
// the units, the key mapper (key_mapper.h) says which key each one is.
// Pure: bytes and their arrival times in, keys out; no terminal.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/terminal/input_character_set.h"
#include "platform/terminal/key_mapper.h"
#include "platform/terminal/key_tokeniser.h"

namespace velko {

class KeyDecoder {
 public:
  static constexpr uint64_t kLoneEscapeMicroseconds = KeyTokeniser::kLoneEscapeMicroseconds;

  // Which key a unit is: MapKeyUnit, or a terminal's own keys around it.
  using KeyMap = std::optional<DecodedKey> (*)(const KeyUnit&);

  // characters: how bytes from 0x80 up form characters; nothing: UTF-8.
  explicit KeyDecoder(std::shared_ptr<InputCharacterSet> characters = nullptr,
                      KeyMap map = MapKeyUnit)
      : tokeniser_(std::move(characters)), map_(map) {}

  // Bytes read at nowMicroseconds; the keys they complete are appended.
  void Feed(std::string_view bytes, uint64_t nowMicroseconds, std::vector<DecodedKey>& out);
  // No byte has come until nowMicroseconds: a lone ESC that waited long
  // enough becomes Escape.
  void Expire(uint64_t nowMicroseconds, std::vector<DecodedKey>& out);
  // When Expire next has something to do, if anything is pending.
  std::optional<uint64_t> Deadline() const { return tokeniser_.Deadline(); }

 private:
  void Map(std::vector<DecodedKey>& out);

  KeyTokeniser tokeniser_;
  KeyMap map_;
  std::vector<KeyUnit> units_;
};

}  // namespace velko
