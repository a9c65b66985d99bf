#include "platform/host/alternative_name.h"

namespace velko {
namespace {

constexpr uint8_t kBaseCharacters = 8;

}  // namespace

PascalString AlternativeName(const PascalString& name, unsigned number) {
  uint8_t dot = name.Length();
  for (uint8_t i = name.Length(); i > 0; --i) {
    if (name[i - 1] == '.') {
      dot = i - 1;
      break;
    }
  }
  char digits[8];
  uint8_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0 && count < sizeof digits);
  const uint8_t suffix = static_cast<uint8_t>(count + 1);
  const uint8_t keep = dot < kBaseCharacters - suffix ? dot : kBaseCharacters - suffix;
  PascalString alternative = name.Left(keep);
  alternative.Append('~');
  while (count > 0) alternative.Append(static_cast<uint8_t>(digits[--count]));
  for (uint8_t i = dot; i < name.Length(); ++i) alternative.Append(name[i]);
  return alternative;
}

}  // namespace velko
