/*
 * Checks the conversion between CP437 bytes and Unicode in both directions, and the UTF-8 decoder
 * that supplies its code points. One case sweeps the whole byte range, the others pin single
 * values and malformed input.
 */
#include "platform/common/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace velko {
namespace {

TEST(Cp437, EveryByteHasAPrintableGlyphAndMapsBack) {
  std::set<char32_t> seen;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const char32_t cp = Cp437ToUnicode(uint8_t(byte));
    // Rules out the control ranges below 0x20, at 0x7F and from 0x80 to 0x9F, which a terminal
    // could act on instead of showing.
    EXPECT_TRUE(cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0)) << byte;
    if (byte == 0) continue;  // 0x00 shows as a space, like 0x20
    // Two bytes with one glyph could not both map back. 0xFF passes because it is 0x00A0, not the
    // plain space of 0x20.
    EXPECT_TRUE(seen.insert(cp).second) << "duplicate glyph for " << byte;
    EXPECT_EQ(UnicodeToCp437(cp), uint8_t(byte)) << byte;
  }
}

TEST(Cp437, KnownGlyphs) {
  struct Case {
    uint8_t byte;
    char32_t cp;
  };
  const Case cases[] = {
      {0x00, 0x0020}, {0x01, 0x263A}, {0x07, 0x2022}, {0x08, 0x25D8}, {0x0A, 0x25D9},
      {0x0D, 0x266A}, {0x10, 0x25BA}, {0x1B, 0x2190}, {0x1F, 0x25BC}, {0x20, 0x0020},
      {0x7F, 0x2302}, {0x89, 0x00EB}, {0x8B, 0x00EF}, {0xB0, 0x2591}, {0xBA, 0x2551},
      {0xBB, 0x2557}, {0xBC, 0x255D}, {0xC8, 0x255A}, {0xC9, 0x2554}, {0xCD, 0x2550},
      {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xE7, 0x03C4}, {0xED, 0x03C6}, {0xEE, 0x03B5},
      {0xEF, 0x2229}, {0xF8, 0x00B0}, {0xF9, 0x2219}, {0xFA, 0x00B7}, {0xFF, 0x00A0}};
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.cp) << int(c.byte);
  EXPECT_EQ(UnicodeToCp437(0x4E00), std::nullopt);  // no CP437 form
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD"), "\u2554\u2550");
}

TEST(Cp437, Utf8Decoding) {
  struct Case {
    std::string bytes;
    std::optional<char32_t> cp;
    size_t consumed;
  };
  // Without a code point, 0 consumed bytes means wait, and a positive number says how many to
  // skip.
  const Case cases[] = {
      {"A", U'A', 1},
      {"\xC3\xAB", 0xEB, 2},
      {"\xE2\x96\x88x", 0x2588, 3},
      {"\xC3", std::nullopt, 0},          // incomplete: wait for more
      {"\xE2\x96", std::nullopt, 0},      // incomplete
      {"\xFF", std::nullopt, 1},          // never valid
      {"\xC3(", std::nullopt, 1},         // broken: keep the "("
      {"\xC0\x80", std::nullopt, 1},      // overlong lead
      {"\xED\xA0\x80", std::nullopt, 3},  // surrogate
  };
  for (const Case& c : cases) {
    // 99 is no expected count, so a call that leaves the variable untouched fails.
    size_t consumed = 99;
    EXPECT_EQ(DecodeUtf8(c.bytes, consumed), c.cp) << c.bytes;
    EXPECT_EQ(consumed, c.consumed) << c.bytes;
  }
}

}  // namespace
}  // namespace velko
