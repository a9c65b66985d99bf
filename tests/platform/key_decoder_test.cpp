/*
 * Feeds the bytes a terminal sends to the key decoder and compares the keystrokes it appends, each
 * a character with a scan code. Feed decodes what is complete and holds back an unfinished
 * sequence. Expire settles the rest once the wait is over: a lone ESC becomes the Escape key, and
 * any other fragment tested here is dropped. Times are passed in by the caller, so no test has to
 * sleep.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/cp437.h"

namespace velko {
namespace {

// The decoder counts in microseconds; this lets the tests speak in milliseconds.
constexpr uint64_t kMs = 1000;

DecodedKey Key(uint8_t character, uint8_t scanCode) {
  return DecodedKey{false, KeyStroke{character, scanCode}};
}
// Keys without a character, such as arrows and function keys, have character 0 and are told apart
// by scan code.
DecodedKey Extended(uint8_t scanCode) { return Key(0, scanCode); }
const DecodedKey kBreak{true, KeyStroke{}};

// Used in failure messages: Up reads as "(0,72) ".
std::string Describe(const std::vector<DecodedKey>& keys) {
  std::string text;
  for (const DecodedKey& k : keys) {
    text += k.isBreak ? std::string("break ")
                      : "(" + std::to_string(k.key.character) + "," +
                            std::to_string(k.key.scanCode) + ") ";
  }
  return text;
}

// Everything in one read, then long enough for any lone ESC to count.
std::vector<DecodedKey> DecodeAtOnce(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<DecodedKey> keys;
  decoder.Feed(bytes, 0, keys);
  // 100 ms is well past the wait for a lone ESC, so nothing stays pending.
  decoder.Expire(100 * kMs, keys);
  return keys;
}

TEST(KeyDecoder, EveryKeyInEveryFormATerminalSends) {
  struct Case {
    const char* name;
    std::string bytes;
    DecodedKey key;
  };
  // Terminals differ in the form they send, so several byte strings lead to one keystroke: CR, LF
  // and ESC O M are all Enter. A control letter keeps the scan code of its key, so Ctrl-X is 0x18
  // with 45, the code of X. Characters beyond ASCII become their CP437 byte with scan code 0.
  const Case cases[] = {
      {"Up CSI", "\x1b[A", Extended(72)},
      {"Up SS3", "\x1bOA", Extended(72)},
      {"Down CSI", "\x1b[B", Extended(80)},
      {"Down SS3", "\x1bOB", Extended(80)},
      {"Right CSI", "\x1b[C", Extended(77)},
      {"Right SS3", "\x1bOC", Extended(77)},
      {"Left CSI", "\x1b[D", Extended(75)},
      {"Left SS3", "\x1bOD", Extended(75)},
      {"Home CSI H", "\x1b[H", Extended(71)},
      {"Home SS3 H", "\x1bOH", Extended(71)},
      {"Home CSI 1~", "\x1b[1~", Extended(71)},
      {"Home CSI 7~", "\x1b[7~", Extended(71)},
      {"End CSI F", "\x1b[F", Extended(79)},
      {"End SS3 F", "\x1bOF", Extended(79)},
      {"End CSI 4~", "\x1b[4~", Extended(79)},
      {"End CSI 8~", "\x1b[8~", Extended(79)},
      {"Insert", "\x1b[2~", Extended(82)},
      {"Delete", "\x1b[3~", Extended(83)},
      {"Shift-Tab CSI Z", "\x1b[Z", Extended(15)},
      {"Shift-Tab Linux console", "\x1b\t", Extended(15)},
      {"Page Up", "\x1b[5~", Extended(73)},
      {"Page Down", "\x1b[6~", Extended(81)},
      {"F1 SS3", "\x1bOP", Extended(59)},
      {"F1 Linux console", "\x1b[[A", Extended(59)},
      {"F5 Linux console", "\x1b[[E", Extended(63)},
      {"F5 CSI", "\x1b[15~", Extended(63)},
      {"F12 CSI", "\x1b[24~", Extended(134)},
      {"Enter CR", "\r", Key(13, 28)},
      {"Enter LF", "\n", Key(13, 28)},
      {"Enter SS3 M", "\x1bOM", Key(13, 28)},
      {"Backspace DEL", "\x7f", Key(8, 14)},
      {"Backspace BS", "\b", Key(8, 14)},
      {"Tab", "\t", Key(9, 15)},
      {"Escape alone", "\x1b", Key(27, 1)},
      {"Ctrl-X", "\x18", Key(0x18, 45)},
      {"Ctrl-A", "\x01", Key(0x01, 30)},
      {"space", " ", Key(' ', 57)},
      {"a", "a", Key('a', 30)},
      {"Z", "Z", Key('Z', 44)},
      {"1", "1", Key('1', 2)},
      {"!", "!", Key('!', 2)},
      {"0", "0", Key('0', 11)},
      {"keypad 5 SS3", "\x1bOu", Key('5', 6)},
      {"ë as UTF-8", "\xc3\xab", Key(0x89, 0)},
      {"full block", "\xe2\x96\x88", Key(0xDB, 0)},
      {"no-break space", "\xc2\xa0", Key(0xFF, 0)},
  };
  for (const Case& c : cases) {
    const std::vector<DecodedKey> keys = DecodeAtOnce(c.bytes);
    // Must stop the test on failure, since keys[0] is read next.
    ASSERT_EQ(keys.size(), 1u) << c.name << ": " << Describe(keys);
    EXPECT_EQ(keys[0], c.key) << c.name << ": " << Describe(keys);
  }
}

TEST(KeyDecoder, SequencesAndTextTogether) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<DecodedKey> keys;
  };
  // Swallowed input must vanish whole without taking the next key along, which is why most cases
  // end in a plain letter. In the invalid UTF-8 case 0xC3 expects a continuation byte, gets a
  // parenthesis, and that parenthesis still counts. The arrow U+2190 is the glyph of 0x1B, so
  // accepting it would produce an Escape nobody typed. Some literals are split because \x03b would
  // be read as a single hex escape.
  const Case cases[] = {
      {"Ctrl-C is the break request",
       "a\x03"
       "b",
       {Key('a', 30), kBreak, Key('b', 48)}},
      {"keys typed together",
       "\x1b[Ax\x1b[3~\r",
       {Extended(72), Key('x', 45), Extended(83), Key(13, 28)}},
      {"ESC ESC: two Escapes", "\x1b\x1b", {Key(27, 1), Key(27, 1)}},
      {"ESC ESC [A: Escape, then Up", "\x1b\x1b[A", {Key(27, 1), Extended(72)}},
      {"unknown CSI swallowed whole", "\x1b[99~q", {Key('q', 16)}},
      {"modified arrow swallowed", "\x1b[1;5Ax", {Key('x', 45)}},
      {"unknown SS3 swallowed", "\x1bO~x", {Key('x', 45)}},
      {"mouse-like CSI with intermediates swallowed", "\x1b[?1;2$yx", {Key('x', 45)}},
      {"OSC answer swallowed", "\x1b]11;rgb:0000/0000/0000\x07x", {Key('x', 45)}},
      {"DCS answer with ST swallowed", "\x1bP1$r0m\x1b\\x", {Key('x', 45)}},
      {"Alt-letter swallowed", "\x1bxy", {Key('y', 21)}},
      {"Alt with a UTF-8 character swallowed",
       "\x1b\xc3\xab"
       "y",
       {Key('y', 21)}},
      {"a control byte inside CSI ends it", "\x1b[1\r", {Key(13, 28)}},
      {"character without CP437 form ignored",
       "\xe4\xb8\x80"
       "a",
       {Key('a', 30)}},
      {"glyph form of a control byte ignored",
       "\xe2\x86\x90"
       "a",
       {Key('a', 30)}},
      {"invalid UTF-8 dropped", "\xff\xc3(a", {Key('(', 10), Key('a', 30)}},
      {"encoded surrogate dropped",
       "\xed\xa0\x80"
       "a",
       {Key('a', 30)}},
  };
  for (const Case& c : cases) {
    const std::vector<DecodedKey> keys = DecodeAtOnce(c.bytes);
    EXPECT_EQ(keys, c.keys) << c.name << ": " << Describe(keys);
  }
}

TEST(KeyDecoder, SequenceSplitAcrossReadsStillDecodes) {
  const std::string sequences[] = {"\x1b[3~", "\x1bOM", "\x1b[24~", "\xe2\x96\x88", "\x1b[[B"};
  for (const std::string& bytes : sequences) {
    const std::vector<DecodedKey> whole = DecodeAtOnce(bytes);
    // Tries each inner split point, including the one right after ESC, where the first part looks
    // like a lone Escape.
    for (size_t split = 1; split < bytes.size(); ++split) {
      KeyDecoder decoder;
      std::vector<DecodedKey> keys;
      decoder.Feed(bytes.substr(0, split), 0, keys);
      EXPECT_TRUE(keys.empty());
      decoder.Expire(10 * kMs, keys);  // within the timeout: still waiting
      EXPECT_TRUE(keys.empty());
      // 20 ms is still inside the wait, so the held bytes and the rest must join up.
      decoder.Feed(bytes.substr(split), 20 * kMs, keys);
      EXPECT_EQ(keys, whole) << "split at " << split;
    }
  }
}

TEST(KeyDecoder, LoneEscapeBecomesEscapeOnlyAfterTheTimeout) {
  KeyDecoder decoder;
  std::vector<DecodedKey> keys;
  decoder.Feed("\x1b", 1000 * kMs, keys);
  // The deadline is a point in time, not a duration: the arrival of the ESC plus the wait.
  ASSERT_EQ(decoder.Deadline(), 1000 * kMs + KeyDecoder::kLoneEscapeMicroseconds);
  // 24 ms after the ESC is too early; 25 ms, below, is enough.
  decoder.Expire(1024 * kMs, keys);
  EXPECT_TRUE(keys.empty());
  decoder.Expire(1025 * kMs, keys);
  EXPECT_EQ(keys, std::vector<DecodedKey>{Key(27, 1)});
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
  // A byte after the timeout is a key of its own.
  keys.clear();
  // With the ESC already given out, these bytes no longer form Up and count as two typed
  // characters.
  decoder.Feed("[A", 1030 * kMs, keys);
  EXPECT_EQ(keys, (std::vector<DecodedKey>{Key('[', 26), Key('A', 30)}));
}

TEST(KeyDecoder, TruncatedSequenceIsDroppedAtTheTimeout) {
  // The last prefix is two of the three bytes of a UTF-8 character; the others are unfinished
  // escape sequences.
  for (const std::string prefix : {"\x1b[", "\x1b[1", "\x1bO", "\x1b[[", "\xe2\x96"}) {
    KeyDecoder decoder;
    std::vector<DecodedKey> keys;
    decoder.Feed(prefix, 0, keys);
    decoder.Expire(30 * kMs, keys);
    EXPECT_TRUE(keys.empty()) << Describe(keys);
    // An A would complete three of these prefixes, to Up or F1, if they were still held. A plain A
    // proves that the decoder has forgotten them.
    decoder.Feed("A", 40 * kMs, keys);
    EXPECT_EQ(keys, std::vector<DecodedKey>{Key('A', 30)});
  }
}

TEST(KeyDecoder, TimeoutRunsFromTheEscapeThatStartedTheSequence) {
  KeyDecoder decoder;
  std::vector<DecodedKey> keys;
  decoder.Feed("x\x1b", 0, keys);
  // A further byte of the same sequence does not extend the wait: the deadline stays at the ESC's
  // time, 0, plus the timeout.
  decoder.Feed("[", 20 * kMs, keys);
  EXPECT_EQ(decoder.Deadline(), KeyDecoder::kLoneEscapeMicroseconds);
  // Bytes decoded before a new ESC: the new ESC's wait starts when it came.
  decoder.Feed("A\x1b", 22 * kMs, keys);
  EXPECT_EQ(decoder.Deadline(), 22 * kMs + KeyDecoder::kLoneEscapeMicroseconds);
  EXPECT_EQ(keys, (std::vector<DecodedKey>{Key('x', 45), Extended(72)}));
}

TEST(KeyDecoder, SingleByteCharacterSetInsteadOfUtf8) {
  // Latin-1: 0xEB is e with diaeresis (CP437 0x89); 0xA4, the currency
  // sign, has no CP437 form.
  SingleByteInput latin1;
  // -1 marks a byte without a CP437 form. Filling comes first, so that the two entries below
  // survive.
  latin1.fill(-1);
  latin1[0xEB] = 0x89;
  latin1[0xE9] = 0x82;
  KeyDecoder decoder(latin1);
  std::vector<DecodedKey> keys;
  // 0xA4 has no form and is dropped, and ESC with 0xEB is an Alt combination and swallowed. The a
  // decodes although its table entry is -1, so ASCII does not go through the table.
  decoder.Feed(
      "\xeb\xa4\xe9\x1b\xeb"
      "a",
      0, keys);
  EXPECT_EQ(keys, (std::vector<DecodedKey>{Key(0x89, 0), Key(0x82, 0), Key('a', 30)}))
      << Describe(keys);
}

TEST(KeyDecoder, TypingTheGlyphOfEveryCp437ByteGivesThatByte) {
  // Starts at 0x80 because ASCII keys carry a scan code and the glyphs of control bytes are
  // ignored as input.
  for (unsigned byte = 0x80; byte < 256; ++byte) {
    std::string utf8;
    AppendUtf8(utf8, Cp437ToUnicode(static_cast<uint8_t>(byte)));
    EXPECT_EQ(DecodeAtOnce(utf8), std::vector<DecodedKey>{Key(static_cast<uint8_t>(byte), 0)})
        << byte;
  }
}

}  // namespace
}  // namespace velko
