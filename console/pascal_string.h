// The programs' string: a length byte and up to 255 CP437 characters, copied
// by value like the strings the programs were written with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velko {

class PascalString {
 public:
  static constexpr uint8_t kCapacity = 255;

  constexpr PascalString() = default;
  // From text bytes; anything past 255 bytes is cut off.
  constexpr PascalString(const char* text) { Append(std::string_view(text)); }  // NOLINT
  constexpr explicit PascalString(std::string_view text) { Append(text); }

  constexpr uint8_t Length() const { return length_; }
  constexpr bool Empty() const { return length_ == 0; }
  // Characters are indexed from 0; the length byte is not one of them.
  constexpr uint8_t operator[](uint8_t index) const { return chars_[index]; }
  constexpr uint8_t& operator[](uint8_t index) { return chars_[index]; }
  constexpr const uint8_t* Data() const { return chars_; }
  std::string_view View() const {
    return std::string_view(reinterpret_cast<const char*>(chars_), length_);
  }

  // Each returns false (and changes nothing) when the string is full.
  constexpr bool Append(uint8_t ch) {
    if (length_ == kCapacity) return false;
    chars_[length_++] = ch;
    return true;
  }
  constexpr void Append(std::string_view text) {
    for (char c : text) {
      if (!Append(static_cast<uint8_t>(c))) return;
    }
  }
  constexpr void Append(const PascalString& other) {
    for (uint8_t i = 0; i < other.length_; ++i) {
      if (!Append(other.chars_[i])) return;
    }
  }
  // Appends as many of count bytes as fit.
  constexpr void Append(const uint8_t* bytes, uint8_t count) {
    const auto room = static_cast<uint8_t>(kCapacity - length_);
    const uint8_t taken = count < room ? count : room;
    for (uint8_t i = 0; i < taken; ++i) chars_[length_ + i] = bytes[i];
    length_ = static_cast<uint8_t>(length_ + taken);
  }
  // Inserts before index (0..Length()); returns false when full.
  constexpr bool Insert(uint8_t index, uint8_t ch) {
    if (length_ == kCapacity || index > length_) return false;
    for (uint8_t i = length_; i > index; --i) chars_[i] = chars_[i - 1];
    chars_[index] = ch;
    ++length_;
    return true;
  }
  constexpr void Erase(uint8_t index) {
    if (index >= length_) return;
    for (uint8_t i = index; i + 1 < length_; ++i) chars_[i] = chars_[i + 1];
    --length_;
  }
  // Removes the first count characters (all of them if there are fewer).
  constexpr void EraseFront(uint8_t count) {
    if (count >= length_) {
      length_ = 0;
      return;
    }
    for (uint8_t i = count; i < length_; ++i) chars_[i - count] = chars_[i];
    length_ = static_cast<uint8_t>(length_ - count);
  }
  // Keeps the first length characters (no effect if already shorter).
  constexpr void Truncate(uint8_t length) {
    if (length < length_) length_ = length;
  }
  constexpr void Clear() { length_ = 0; }

  // The first count characters as a new string.
  constexpr PascalString Left(uint8_t count) const {
    PascalString result = *this;
    result.Truncate(count);
    return result;
  }

  friend constexpr bool operator==(const PascalString& a, const PascalString& b) {
    if (a.length_ != b.length_) return false;
    for (uint8_t i = 0; i < a.length_; ++i) {
      if (a.chars_[i] != b.chars_[i]) return false;
    }
    return true;
  }

 private:
  uint8_t length_ = 0;
  uint8_t chars_[kCapacity] = {};
};

}  // namespace velko
