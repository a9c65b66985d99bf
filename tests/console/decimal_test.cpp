/*
 * Fills a buffer with a marker character, has WriteDecimal write each value of a table into it,
 * and compares both the digits and the character just after them.
 */
#include "console/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace velko {
namespace {

TEST(WriteDecimal, WritesEveryDigitMostSignificantFirstAndNothingBeyond) {
  struct Case {
    uint32_t value;
    const char* text;
  };
  const Case cases[] = {{0, "0"},
                        {7, "7"},
                        {10, "10"},
                        {200, "200"},
                        {9999, "9999"},
                        {10000, "10000"},
                        {65535, "65535"},
                        {1000000000, "1000000000"},
                        {4294967295u, "4294967295"}};
  for (const Case& c : cases) {
    // The extra place keeps out[count] inside the array even for a number of kMostDecimalDigits
    // digits.
    char out[kMostDecimalDigits + 1];
    for (char& ch : out) ch = '#';
    const uint8_t count = WriteDecimal(c.value, out);
    EXPECT_EQ(std::string(out, count), c.text);
    EXPECT_EQ(out[count], '#') << c.text;  // nothing written after the digits
  }
}

}  // namespace
}  // namespace velko
