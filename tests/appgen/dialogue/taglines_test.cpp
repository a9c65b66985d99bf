/*
 * Checks the tagline texts as data. Split takes a text apart along its five colour codes, and the
 * tests then measure the parts, compare the visible length with what PipedLength computes, and
 * make sure that numbers outside the range give null.
 */
#include "appgen/dialogue/taglines.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "appgen/toolkit/pipe_code_writer.h"

namespace velko {
namespace {

// A tagline split along its colour pattern: "|08" first part, "|07" one
// letter, "|15" body, "|07" one letter, "|08" one letter. Returns nothing if
// the text does not follow the pattern exactly.
struct Pattern {
  std::string first, second, body, secondToLast, last;
  size_t Visible() const {
    return first.size() + second.size() + body.size() + secondToLast.size() + last.size();
  }
  std::string Text() const { return first + second + body + secondToLast + last; }
};

// Removes one code and the text up to the next bar, five times over. A wrong code, an empty part
// or a missing bar ends it with nullopt. The fifth part takes the whole remainder, bars included,
// which is why the test looks for a stray bar in the shown text.
std::optional<Pattern> Split(std::string_view text) {
  const char* const codes[5] = {"|08", "|07", "|15", "|07", "|08"};
  std::string parts[5];
  for (int i = 0; i < 5; ++i) {
    if (text.substr(0, 3) != codes[i]) return std::nullopt;
    text.remove_prefix(3);
    const size_t next = i < 4 ? text.find('|') : text.size();
    if (next == std::string_view::npos || next == 0) return std::nullopt;
    parts[i] = std::string(text.substr(0, next));
    text.remove_prefix(next);
  }
  return Pattern{parts[0], parts[1], parts[2], parts[3], parts[4]};
}

TEST(Taglines, EachHasItsLengthAndTheColourPattern) {
  struct Case {
    uint8_t number;
    size_t visible;
    size_t firstPart;  // characters under "|08" at the start
  };
  // Lengths leave out the codes: the first text shows 38 characters but holds 53 with its five
  // three-character codes.
  const Case cases[kTaglineCount] = {{1, 38, 1}, {2, 28, 1}, {3, 67, 1}, {4, 14, 1}, {5, 33, 2}};
  for (const Case& c : cases) {
    const char* text = Tagline(c.number);
    // Must stop the test on null, because the text is read right afterwards.
    ASSERT_NE(text, nullptr);
    SCOPED_TRACE(text);
    std::optional<Pattern> pattern = Split(text);
    ASSERT_TRUE(pattern.has_value());
    EXPECT_EQ(pattern->Visible(), c.visible);
    EXPECT_EQ(PipedLength(PascalString(text)), c.visible) << "as the prompt centres it";
    EXPECT_EQ(pattern->first.size(), c.firstPart);
    EXPECT_EQ(pattern->second.size(), 1u);
    EXPECT_EQ(pattern->secondToLast.size(), 1u);
    EXPECT_EQ(pattern->last.size(), 1u);
    // The parts joined without codes, as the reader sees them. Both ends must be capitals.
    const std::string shown = pattern->Text();
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(shown.front())));
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(shown.back())));
    EXPECT_EQ(shown.find('|'), std::string::npos) << "no stray bar in the shown text";
    EXPECT_LE(pattern->Visible(), 79u) << "fits one row";
  }
  // The fifth tagline's first part is a one-letter word and its blank.
  const std::string fifth = Split(Tagline(5))->first;
  EXPECT_TRUE(std::isupper(static_cast<unsigned char>(fifth[0])));
  EXPECT_EQ(fifth[1], ' ');
}

TEST(Taglines, OnlyOneToFiveExist) {
  EXPECT_EQ(Tagline(0), nullptr);
  EXPECT_EQ(Tagline(kTaglineCount + 1), nullptr);
  for (uint8_t n = 1; n <= kTaglineCount; ++n) {
    // Starting m below n compares each pair once, ten pairs for five taglines, and never a text
    // with itself.
    for (uint8_t m = 1; m < n; ++m) EXPECT_STRNE(Tagline(n), Tagline(m));
  }
}

}  // namespace
}  // namespace velko
