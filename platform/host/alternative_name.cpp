/*
 * Builds a numbered variant of a DOS name by shortening its base.
 */
#include "platform/host/alternative_name.h"

#include "console/decimal.h"

namespace velko {
namespace {

constexpr uint8_t kBaseCharacters = 8;

}  // namespace

PascalString AlternativeName(const PascalString& name, unsigned number) {
  // Without a dot this stays at the full length, so no extension is copied.
  uint8_t dot = name.Length();
  for (uint8_t i = name.Length(); i > 0; --i) {
    if (name[i - 1] == '.') {
      dot = i - 1;
      break;
    }
  }
  char digits[kMostDecimalDigits];
  const uint8_t count = WriteDecimal(number, digits);
  const uint8_t suffix = static_cast<uint8_t>(count + 1);
  // For ABCDEFGH.VLK and 10, suffix is 3 and dot 8, so 5 characters are kept.
  const uint8_t keep = dot < kBaseCharacters - suffix ? dot : kBaseCharacters - suffix;
  PascalString alternative = name.Left(keep);
  alternative.Append('~');
  for (uint8_t i = 0; i < count; ++i) alternative.Append(static_cast<uint8_t>(digits[i]));
  for (uint8_t i = dot; i < name.Length(); ++i) alternative.Append(name[i]);
  return alternative;
}

}  // namespace velko
