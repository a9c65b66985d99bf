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
  // How long answers are awaited after the queries, or after the last
  // answer while more are due.
  static constexpr uint64_t kAnswerWindowMicroseconds = 1000000;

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

  // Queries have been sent at nowMicroseconds, the last of them a request
  // for the device attributes, whose answer comes after all the others'.
  // Until that answer, or kAnswerWindowMicroseconds without an answer, a
  // lone ESC may begin an answer and waits for the rest.
  void ExpectAnswers(uint64_t nowMicroseconds);
  // None are awaited any longer (the program has stopped waiting).
  void StopExpectingAnswers();

 private:
  void Map(uint64_t now, std::vector<DecodedKey>& out);

  KeyTokeniser tokeniser_;
  KeyMap map_;
  std::vector<KeyUnit> units_;
  unsigned fencesDue_ = 0;
};

}  // namespace velko
