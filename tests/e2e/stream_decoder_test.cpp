// The harness's reading of output in a locale's charset: characters cut
// between reads, bytes that start no character.
#include "tests/support/stream_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velko::e2e {
namespace {

struct DecodeCase {
  const char* name;
  const char* charset;
  std::vector<std::string> reads;  // as the pty gave them
  std::string utf8;                // all that was decoded, in order
};

const DecodeCase kCases[] = {
    {"AsciiPassesThrough", "GB18030", {"\x1b[1;2HAb"}, "\x1b[1;2HAb"},
    // Ä as GB18030's four bytes, split after each of them.
    {"FourByteCharacterCutEverywhere", "GB18030", {"\x81", "\x30", "\x87", "\x32x"}, "\xC3\x84x"},
    {"TwoByteCharacterWhole", "GB18030", {"\xA9\xA6"}, "\xE2\x94\x82"},  // │
    // 功 ends in 0x5C, a backslash in ASCII.
    {"Big5TrailByteIsNoBackslash", "BIG5", {"\xA5", "\\z"}, "\xE5\x8A\x9Fz"},
    // 0xFF starts no character; what follows is read again from its start.
    {"StrayByteShowsAsReplacement", "GB18030", {"a\xFFz"}, "a\xEF\xBF\xBDz"},
    {"UnfinishedCharacterWaits", "GB18030", {"a\x81\x30"}, "a"},
};

class StreamDecoderCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(StreamDecoderCases, DecodesAsATerminalOfThatCharsetReads) {
  const DecodeCase& c = GetParam();
  StreamDecoder decoder(c.charset);
  ASSERT_TRUE(decoder.Ok()) << c.charset;
  std::string utf8;
  for (const std::string& read : c.reads) utf8 += decoder.Decode(read);
  EXPECT_EQ(utf8, c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Reads, StreamDecoderCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StreamDecoder, AnUnknownCharsetIsNotOk) {
  EXPECT_FALSE(StreamDecoder("NO-SUCH-CHARSET").Ok());
}

}  // namespace
}  // namespace velko::e2e
