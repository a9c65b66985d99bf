/*
 * Feeds a KeyDecoder the bytes a terminal sends, together with the times they arrive, and compares
 * the decoded keys and terminal reports with tables of expected ones. Small builders make the
 * expected values, and Describe turns a decoded list into text for failure messages. DecodeAtOnce
 * gives the decoder all bytes in one read; DecodeReads plays back several reads, letting time
 * expire before each. Time is passed in as a number, so no test sleeps, and the decoder's state
 * lives from one Feed or Expire to the next, which is why cases build a fresh decoder. Keys are
 * appended to the caller's vector, so their order across calls is checked too.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/common/cp437.h"
#include "platform/terminal/iconv_input.h"

namespace velko {
namespace {

using namespace std::string_literals;

// The decoder counts in microseconds, the tables in milliseconds: 25 * kMs is 25,000.
constexpr uint64_t kMs = 1000;

// The first DecodedKey field is the break flag, false for an ordinary key. Characters from the
// upper half of CP437 are expected with scan code 0, as they belong to no key of the keyboard
// table: ë is Key(0x89, 0).
DecodedKey Key(uint8_t character, uint8_t scanCode) {
  return DecodedKey{false, KeyStroke{character, scanCode}};
}
// Keys without a character carry 0 there, and the scan code alone tells them apart: Up is (0, 72).
DecodedKey Extended(uint8_t scanCode) { return Key(0, scanCode); }
// The break request carries an empty keystroke, so Ctrl-C is not expected as character 3.
const DecodedKey kBreak{true, KeyStroke{}};
// Unlike the break request, this one keeps its keystroke: character 0x1A with scan code 44, the
// same scan code as the letter Z.
const DecodedKey kSuspend{false, KeyStroke{0x1A, 44}, true};
// The colour is 0xRRGGBB whatever number of digits the terminal sent for a channel. The key part
// stays at its default, since a report is no keystroke.
DecodedKey Palette(uint8_t index, uint32_t rgb) {
  DecodedKey report;
  report.report = TerminalReport{TerminalReport::Kind::kPaletteColour, index, rgb};
  return report;
}
// The attributes themselves are not kept: the answers ?62;22c and ?1;2c are both expected as this
// one value.
const DecodedKey kDeviceAttributes{false, KeyStroke{}, false,
                                   TerminalReport{TerminalReport::Kind::kDeviceAttributes}};
// The style is the number from the answer, 0 to 6 in the cases below. Here 0 is a real answer, the
// terminal's default, so the kind has to tell it from no report.
DecodedKey CursorStyle(uint8_t style) {
  DecodedKey report;
  report.report.kind = TerminalReport::Kind::kCursorStyle;
  report.report.cursorStyle = style;
  return report;
}
// The answer to the rendition request; direct: the 24-bit foreground kept.
DecodedKey Rendition(std::optional<uint32_t> direct = std::nullopt) {
  // Black kept as a 24-bit colour and no 24-bit colour at all both have rgb 0; only
  // directForeground separates them.
  DecodedKey report;
  report.report.kind = TerminalReport::Kind::kRendition;
  report.report.directForeground = direct.has_value();
  report.report.rgb = direct.value_or(0);
  return report;
}
const DecodedKey kUp = Extended(72), kDown = Extended(80), kLeft = Extended(75),
                 kEscape = Key(27, 1);

// Text for failure messages only; no test compares it. Numbers are decimal, so Up reads (0,72) and
// the colour 0xFF5555 reads 16733525.
std::string Describe(const std::vector<DecodedKey>& keys) {
  std::string text;
  for (const DecodedKey& k : keys) {
    // Reports are tested first because their key part is empty and would otherwise print as an
    // ordinary key.
    if (k.report.kind != TerminalReport::Kind::kNone) {
      text += "report(" + std::to_string(int(k.report.kind)) + "," +
              std::to_string(int(k.report.index)) + "," + std::to_string(k.report.rgb) + "," +
              std::to_string(int(k.report.cursorStyle)) + "," +
              std::to_string(int(k.report.directForeground)) + ") ";
      continue;
    }
    text += k.isBreak     ? std::string("break ")
            : k.isSuspend ? std::string("suspend ")
                          : "(" + std::to_string(k.key.character) + "," +
                                std::to_string(k.key.scanCode) + ") ";
  }
  return text;
}

// The decoder for a terminal in this character set ("" is UTF-8).
KeyDecoder DecoderFor(const std::string& characterSet) {
  // The default constructor is the UTF-8 decoder, so the table entries that name no character set
  // never go through iconv.
  if (characterSet.empty()) return KeyDecoder();
  std::shared_ptr<InputCharacterSet> set = IconvInput::Open(characterSet);
  EXPECT_TRUE(set) << "iconv does not know " << characterSet;
  return KeyDecoder(set);
}

// Everything in one read, then long enough for any lone ESC to count.
std::vector<DecodedKey> DecodeAtOnce(std::string_view bytes, const std::string& characterSet = "") {
  KeyDecoder decoder = DecoderFor(characterSet);
  std::vector<DecodedKey> keys;
  decoder.Feed(bytes, 0, keys);
  // 100 ms is past the 25 ms a lone ESC is held, yet short of the half second of silence after
  // which an unfinished sequence is dropped.
  decoder.Expire(100 * kMs, keys);
  return keys;
}

// Each entry must give exactly one key, so a byte of a sequence that leaks out as text fails the
// case as surely as a wrong key does.
TEST(KeyDecoder, EveryKeyInEveryFormATerminalSends) {
  struct Case {
    const char* name;
    // Some literals are cut in two because a hex escape takes every hex digit that follows:
    // written in one piece, the bytes 9B and A would become the single escape \x9bA.
    std::string bytes;
    DecodedKey key;
    std::string characterSet = "";  // the terminal's, "" for UTF-8
  };
  // The introducer matters as much as the final byte: ESC O P is F1, but ESC [ P is Delete. A C1
  // control counts both as a bare byte and in its UTF-8 form, so 9B and C2 9B both begin a CSI. In
  // multi-byte sets the character is judged whole: the four GB18030 bytes 81 30 87 32 contain the
  // digits 0 and 2, but must give only Ä, CP437 0x8E.
  const Case cases[] = {
      {"Up CSI", "\x1b[A", kUp},
      {"Up SS3", "\x1bOA", kUp},
      {"Up C1 CSI",
       "\x9b"
       "A",
       kUp},
      {"Up C1 CSI as UTF-8",
       "\xc2\x9b"
       "A",
       kUp},
      {"Up C1 SS3",
       "\x8f"
       "A",
       kUp},
      {"Up C1 CSI in Latin-1",
       "\x9b"
       "A",
       kUp, "ISO-8859-1"},
      {"Down CSI", "\x1b[B", kDown},
      {"Down SS3", "\x1bOB", kDown},
      {"Right CSI", "\x1b[C", Extended(77)},
      {"Right SS3", "\x1bOC", Extended(77)},
      {"Left CSI", "\x1b[D", kLeft},
      {"Left SS3", "\x1bOD", kLeft},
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
      {"Delete as st sends it", "\x1b[P", Extended(83)},
      {"Insert as st sends it", "\x1b[4h", Extended(82)},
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
      {"Escape alone", "\x1b", kEscape},
      {"Ctrl-X", "\x18", Key(0x18, 45)},
      {"Ctrl-A", "\x01", Key(0x01, 30)},
      {"Ctrl-C is the break request", "\x03", kBreak},
      {"Ctrl-Z is the suspend request", "\x1a", kSuspend},
      {"Alt-Ctrl-C is the break request too", "\x1b\x03", kBreak},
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
      {"é in Latin-1", "\xe9", Key(0x82, 0), "ISO-8859-1"},
      {"Ä in GB18030, four bytes with digits among them", "\x81\x30\x87\x32", Key(0x8E, 0),
       "GB18030"},
      {"ü in GBK", "\xa8\xb9", Key(0x81, 0), "GBK"},
      {"ASCII in BIG5", "q", Key('q', 16), "BIG5"},
      {"α in BIG5 (A3 5C), its trail byte a backslash", "\xa3\x5c", Key(0xE0, 0), "BIG5"},
      {"α in Shift-JIS", "\x83\xbf", Key(0xE0, 0), "SHIFT_JIS"},
      {"α in EUC-JP", "\xa6\xc1", Key(0xE0, 0), "EUC-JP"},
      {"α in EUC-KR", "\xa5\xe1", Key(0xE0, 0), "EUC-KR"},
      {"Up in Shift-JIS", "\x1b[A", kUp, "SHIFT_JIS"},
  };
  for (const Case& c : cases) {
    const std::vector<DecodedKey> keys = DecodeAtOnce(c.bytes, c.characterSet);
    // This has to be an ASSERT because keys[0] is read next and an empty list has no such element.
    // It ends the whole test, so the entries after a failing one are not tried.
    ASSERT_EQ(keys.size(), 1u) << c.name << ": " << Describe(keys);
    EXPECT_EQ(keys[0], c.key) << c.name << ": " << Describe(keys);
  }
}

// Covers what the single-key table cannot: where a sequence ends. Most inputs have a letter right
// after the sequence. If the decoder stopped a byte early, the leftover byte would show up as an
// extra key; if it stopped a byte late, the letter would be missing.
TEST(KeyDecoder, SequencesAndTextTogether) {
  struct Case {
    const char* name;
    // Entries with a NUL byte need the s suffix on their literal. Without it the conversion to
    // std::string would stop at the NUL and the rest of the answer would never be fed.
    std::string bytes;
    std::vector<DecodedKey> keys;
    std::string characterSet = "";
  };
  const DecodedKey x = Key('x', 45), y = Key('y', 21), a = Key('a', 30);
  // Channels are scaled to eight bits by their number of digits: in rgb:f/800/0, f becomes 0xFF
  // and not 0x0F, 800 becomes 0x80, so the colour is 0xFF8000. A rendition answer is reported even
  // when it holds no usable 24-bit foreground, as with the component 300, while a refused request
  // gives nothing. An X10 mouse report is CSI M and then exactly three bytes of whatever value: in
  // ESC [ M space ! ! x, only the x is typed.
  const Case cases[] = {
      {"Ctrl-C is the break request",
       "a\x03"
       "b",
       {a, kBreak, Key('b', 48)}},
      {"keys typed together", "\x1b[Ax\x1b[3~\r", {kUp, x, Extended(83), Key(13, 28)}},
      {"ESC ESC: two Escapes", "\x1b\x1b", {kEscape, kEscape}},
      {"ESC ESC [A: Escape, then Up", "\x1b\x1b[A", {kEscape, kUp}},
      {"unknown CSI swallowed whole", "\x1b[99~q", {Key('q', 16)}},
      {"modified arrow swallowed", "\x1b[1;5Ax", {x}},
      {"unknown SS3 swallowed", "\x1bO~x", {x}},
      {"modified SS3 swallowed", "\x1bO5Ax", {x}},
      {"CSI with intermediates swallowed", "\x1b[?1;2$yx", {x}},
      {"OSC answer swallowed", "\x1b]11;rgb:0000/0000/0000\x07x", {x}},
      {"palette answer with ST", "\x1b]4;9;rgb:ffff/5555/5555\x1b\\x", {Palette(9, 0xFF5555), x}},
      {"palette answer with BEL, two digits a channel",
       "\x1b]4;12;rgb:5c/5c/ff\x07x",
       {Palette(12, 0x5C5CFF), x}},
      {"palette answer, one and three digits", "\x1b]4;0;rgb:f/800/0\x07", {Palette(0, 0xFF8000)}},
      {"a bad palette answer is nothing", "\x1b]4;1;rgb:zz/00/00\x07\x1b]4;1;#ff0000\x07x", {x}},
      {"device attributes", "\x1b[?62;22cx", {kDeviceAttributes, x}},
      {"rxvt-unicode's answers, each ended by a bare ESC",
       "\x1b]4;0;rgb:0000/0000/0000\x1b\x1b]4;15;rgb:ffff/ffff/ffff\x1b\x1b[?1;2c",
       {Palette(0, 0), Palette(15, 0xFFFFFF), kDeviceAttributes}},
      {"DCS answer with ST swallowed", "\x1bP1+r524742\x1b\\x", {x}},
      {"rendition answer: xterm's 24-bit colour, its colour space left empty",
       "\x1bP1$r0;38:2::1:2:3m\x1b\\x",
       {Rendition(0x010203), x}},
      {"rendition answer: kitty's and libvterm's, without a colour space",
       "\x1bP1$r38:2:1:2:3m\x1b\\x",
       {Rendition(0x010203), x}},
      {"rendition answer: a colour space given",
       "\x1bP1$r38:2:0:255:0:16m\x1b\\x",
       {Rendition(0xFF0010), x}},
      {"rendition answer: the colour as semicolon parameters, after others",
       "\x1bP1$r0;1;38;2;1;2;3m\x1b\\x",
       {Rendition(0x010203), x}},
      {"rendition answer: mlterm's nearest of 256 colours is no 24-bit colour",
       "\x1bP1$r0;38;5;16m\x1b\\x",
       {Rendition(), x}},
      {"rendition answer: a background or a broken colour is none either",
       "\x1bP1$r48;2;1;2;3m\x1b\\\x1bP1$r38;2;1;2m\x1b\\\x1bP1$r38:2:1:2:300m\x1b\\",
       {Rendition(), Rendition(), Rendition()}},
      {"rendition refused (zutty, VTE): nothing", "\x1bP0$r\x1b\\x", {x}},
      {"cursor style answer: xterm's steady block", "\x1bP1$r2 q\x1b\\x", {CursorStyle(2), x}},
      {"cursor style answer: VTE's default", "\x1bP1$r0 q\x1b\\x", {CursorStyle(0), x}},
      {"cursor style answer: steady bar, after a C1 DCS",
       "\x90"
       "1$r6 q\x1b\\x",
       {CursorStyle(6), x}},
      {"cursor style answer without a Ps is the default", "\x1bP1$r q\x1b\\x", {CursorStyle(0), x}},
      {"cursor style refused: nothing", "\x1bP0$r\x1b\\x", {x}},
      {"cursor style refused with the request echoed: nothing", "\x1bP0$r q\x1b\\x", {x}},
      {"cursor style unknown to xterm: nothing", "\x1bP1$r7 q\x1b\\x\x1bP1$r12 q\x1b\\x", {x, x}},
      {"a cursor style in an OSC is nothing", "\x1b]1$r2 q\x1b\\x", {x}},
      {"other DECRQSS answers are nothing", "\x1bP1$r2\"q\x1b\\\x1bP1$r1;25r\x1b\\x", {x}},
      {"cursor style, palette and device attributes in order",
       "\x1bP1$r2 q\x1b\\\x1b]4;1;rgb:cdcd/0000/0000\x07\x1b[?64;1;2c",
       {CursorStyle(2), Palette(1, 0xCD0000), kDeviceAttributes}},
      {"a DCS too long to keep is swallowed however it ends",
       "\x1bP1$r" + std::string(100, '2') + " q\x1b\\x",
       {x}},
      // Line noise inside an answer: dropped, the answer goes on.
      {"NUL inside a palette answer",
       "Ann\x1b]4;1;rgb:cd\0cd/0000/0000\x07x"s,
       {Key('A', 30), Key('n', 49), Key('n', 49), Palette(1, 0xCD0000), x}},
      {"0xFF inside a palette answer",
       "\x1b]4;1;rgb:cd\xff"
       "cd/0000/0000\x07x",
       {Palette(1, 0xCD0000), x}},
      {"CAN and SUB inside a cursor style answer",
       "\x1bP1$r2\x18 \x1aq\x1b\\x",
       {CursorStyle(2), x}},
      {"noise between a control string's ESC and its backslash",
       "\x1bP1$r2 q\x1b\xff\\x",
       {CursorStyle(2), x}},
      {"NUL, CAN and 0xFF inside device attributes",
       "\x1b[?62\0;\x18"
       "22\xff"
       "cx"s,
       {kDeviceAttributes, x}},
      {"C1 OSC swallowed",
       "\x9d"
       "0;title\x07x",
       {x}},
      {"a control string ends at a control byte", "\x1b]0;ti\rx", {Key(13, 28), x}},
      {"Ctrl-C inside a control string still breaks", "\x1b]0;ti\x03x", {kBreak, x}},
      {"X10 mouse report swallowed", "\x1b[M !!x", {x}},
      {"X10 mouse report far right and down", "\x1b[M\x23\xff\xfex", {x}},
      {"X10 mouse report in C1 form", "\x9bM !!x", {x}},
      {"SGR mouse press and release swallowed", "\x1b[<0;10;5M\x1b[<0;10;5mx", {x}},
      {"urxvt mouse report swallowed", "\x1b[32;10;5Mx", {x}},
      {"C1 CSI parameters never typed",
       "\x9b"
       "1;5A"
       "x",
       {x}},
      {"C1 CSI as UTF-8 parameters never typed",
       "\xc2\x9b"
       "99~x",
       {x}},
      {"other C1 controls are no keys", "\x85\xc2\x85x", {x}},
      {"Alt-letter swallowed", "\x1bxy", {y}},
      {"Alt with a UTF-8 character swallowed",
       "\x1b\xc3\xab"
       "y",
       {y}},
      {"a control byte inside CSI ends it", "\x1b[1\r", {Key(13, 28)}},
      {"character without CP437 form ignored",
       "\xe4\xb8\x80"
       "a",
       {a}},
      {"glyph form of a control byte ignored",
       "\xe2\x86\x90"
       "a",
       {a}},
      {"invalid UTF-8 dropped", "\xff\xc3(a", {Key('(', 10), a}},
      {"encoded surrogate dropped",
       "\xed\xa0\x80"
       "a",
       {a}},
      // Multi-byte sets whose trail bytes may be ASCII: the character as a
      // whole, never its trail byte.
      {"BIG5 功 (A5 5C) types no backslash",
       "\xa5\x5c"
       "a",
       {a},
       "BIG5"},
      {"GB18030 NÄëö types no digits",
       "N\x81\x30\x87\x32\x81\x30\x8a\x35\x81\x30\x8b\x32",
       {Key('N', 49), Key(0x8E, 0), Key(0x89, 0), Key(0x94, 0)},
       "GB18030"},
      {"Shift-JIS 表 and ソ (95 5C, 83 5C) type no backslash",
       "\x95\x5c\x83\x5c"
       "a",
       {a},
       "SHIFT_JIS"},
      {"Shift-JIS half-width katakana, one byte, ignored",
       "\xb1"
       "a",
       {a},
       "SHIFT_JIS"},
      {"Shift-JIS lead byte 0x9B is no CSI",
       "\x9b\x5c"
       "a",
       {a},
       "SHIFT_JIS"},
      {"GBK 丂 (81 40) types no @",
       "\x81\x40"
       "a",
       {a},
       "GBK"},
      {"EUC-JP SS3 (8F) begins a character, no sequence",
       "\x8f\xb0\xa1"
       "A",
       {Key('A', 30)},
       "EUC-JP"},
      {"EUC-JP SS2 katakana ignored",
       "\x8e\xb1"
       "a",
       {a},
       "EUC-JP"},
      {"BIG5 lead byte before a control byte: the control byte counts",
       "\xa5\r",
       {Key(13, 28)},
       "BIG5"},
  };
  // Whole lists are compared, so nothing is indexed and EXPECT is enough: one failing entry does
  // not keep the others from running.
  for (const Case& c : cases) {
    const std::vector<DecodedKey> keys = DecodeAtOnce(c.bytes, c.characterSet);
    EXPECT_EQ(keys, c.keys) << c.name << ": " << Describe(keys);
  }
}

// The expected keys come from the decoder itself, fed in one piece. This shows that splitting
// changes nothing; it does not show that the keys are right, which is the business of the tables
// above.
TEST(KeyDecoder, SequenceSplitAcrossReadsStillDecodes) {
  struct Case {
    std::string bytes;
    std::string characterSet = "";
  };
  const Case cases[] = {{"\x1b[3~"},
                        {"\x1bOM"},
                        {"\x1b[24~"},
                        {"\xe2\x96\x88"},
                        {"\x1b[[B"},
                        {"\x1b[M !!x"},
                        {"\x1bP1$r2 q\x1b\\x"},
                        {"\x1bP0$r\x1b\\x"},
                        {"\x9b"
                         "A"},
                        {"\xa5\x5c"
                         "a",
                         "BIG5"},
                        {"\x81\x30\x87\x32", "GB18030"},
                        {"\x95\x5c", "SHIFT_JIS"}};
  for (const Case& c : cases) {
    const std::vector<DecodedKey> whole = DecodeAtOnce(c.bytes, c.characterSet);
    // Both pieces are non-empty: the four bytes of ESC [ 3 ~ are split after 1, 2 and 3 bytes. The
    // cut therefore also falls between an ESC and its next byte, and inside multi-byte characters.
    for (size_t split = 1; split < c.bytes.size(); ++split) {
      // A decoder per split, since bytes held from one split would run into the next.
      KeyDecoder decoder = DecoderFor(c.characterSet);
      std::vector<DecodedKey> keys;
      decoder.Feed(c.bytes.substr(0, split), 0, keys);
      decoder.Expire(10 * kMs, keys);  // within the timeout: still waiting
      // 20 ms is still within the 25 ms wait of an ESC fed at time 0. A later time would turn the
      // split after the ESC into an Escape key and the comparison would fail.
      decoder.Feed(c.bytes.substr(split), 20 * kMs, keys);
      decoder.Expire(100 * kMs, keys);
      EXPECT_EQ(keys, whole) << c.characterSet << " " << c.bytes << " split at " << split;
    }
  }
}

// Bytes that arrive in one read at this time.
struct TimedRead {
  // Times must not decrease within a list. A read with no bytes is allowed and only lets time
  // pass.
  uint64_t atMs;
  std::string bytes;
};

// The keys the reads give, fed as the platform feeds them: what timed out
// before a read comes first; and what is still held 30 ms after the last.
std::vector<DecodedKey> DecodeReads(KeyDecoder& decoder, const std::vector<TimedRead>& reads) {
  // The list of reads must not be empty, because the last one sets the time of the final Expire.
  // The caller passes the decoder in, so it can be prepared first, for example with ExpectAnswers.
  std::vector<DecodedKey> keys;
  for (const TimedRead& read : reads) {
    // With ESC at 0 ms and [D at 40 ms, this call yields the Escape key at 40 ms, before the
    // decoder sees the late bytes.
    decoder.Expire(read.atMs * kMs, keys);
    decoder.Feed(read.bytes, read.atMs * kMs, keys);
  }
  // 30 ms is just over the 25 ms wait, so an ESC that came in the last read still turns into its
  // key.
  decoder.Expire((reads.back().atMs + 30) * kMs, keys);
  return keys;
}

// Bytes that arrive one read after another, at these times: what a slow
// line or a terminal that writes in pieces gives.
TEST(KeyDecoder, ReadsApartInTime) {
  struct Case {
    const char* name;
    std::vector<TimedRead> reads;
    std::vector<DecodedKey> keys;
  };
  const DecodedKey x = Key('x', 45);
  // The introducer and 102,400 digits: a sequence that never reaches its final byte.
  const std::string flood = "\x1b[" + std::string(100 * 1024, '7');
  std::vector<TimedRead> floodReads;
  // One read of 512 bytes per millisecond. The 102,402 bytes make 201 reads, at 0 to 200 ms, the
  // last with two bytes.
  for (size_t at = 0; at < flood.size(); at += 512) {
    floodReads.push_back(TimedRead{at / 512, flood.substr(at, 512)});
  }
  std::vector<TimedRead> floodThenTyping = floodReads;
  // 600 ms of quiet, more than the half second after which the unfinished sequence is given up, so
  // the x at 800 ms is a key again.
  floodThenTyping.push_back(TimedRead{floodReads.back().atMs + 600, "x"});
  // Two limits meet here. An ESC alone becomes Escape after 25 ms, but until half a second after
  // it the rest of a sequence is still recognised and swallowed: [D at 499 ms gives nothing, at
  // 500 ms it types two keys. An ESC that arrived with company has no 25 ms limit, so ESC [
  // followed by A 40 ms later is Up. Bytes that come after a pause in a control string are held,
  // as a terminator may still claim them: Smith with its space, sent at 100 ms, comes out as six
  // keys by the last Expire at 430 ms.
  const Case cases[] = {
      {"an arrow split after its ESC timed out: Escape, the rest swallowed",
       {{0, "\x1b"}, {40, "[D"}, {45, "x"}},
       {kEscape, x}},
      {"an SS3 arrow split after its ESC timed out", {{0, "\x1b"}, {300, "OA"}}, {kEscape}},
      {"an X10 mouse report split after its ESC timed out",
       {{0, "\x1b"}, {60, "[M"}, {70, " !!"}, {80, "x"}},
       {kEscape, x}},
      {"an SGR mouse report split after its ESC timed out",
       {{0, "\x1b"}, {60, "[<0;10;5M"}, {70, "x"}},
       {kEscape, x}},
      {"a urxvt mouse report split after its ESC timed out",
       {{0, "\x1b"}, {60, "[32;10;5M"}, {70, "x"}},
       {kEscape, x}},
      {"an OSC split after its ESC timed out", {{0, "\x1b"}, {60, "]0;t\x07x"}}, {kEscape, x}},
      {"a cursor style answer in three reads",
       {{0, "\x1bP1$"}, {5, "r2 q\x1b"}, {10, "\\x"}},
       {CursorStyle(2), x}},
      {"a cursor style answer never ended is dropped, typing after it is typed",
       {{0, "\x1bP1$r2 q"}, {600, "x"}},
       {x}},
      {"a 100 KB DCS never types its content", {{0, "\x1bP" + std::string(100 * 1024, '2')}}, {}},
      {"typing after a 100 KB DCS and a pause",
       {{0, "\x1bP" + std::string(100 * 1024, '2')}, {600, "x"}},
       {x}},
      {"the rest of an arrow within 25 ms of its ESC: the arrow",
       {{0, "\x1b"}, {24, "[D"}},
       {kLeft}},
      {"the rest of an arrow just inside half a second after its ESC: swallowed",
       {{0, "\x1b"}, {499, "[D"}, {510, "x"}},
       {kEscape, x}},
      {"a key typed after Escape is typed", {{0, "\x1b"}, {40, "x"}}, {kEscape, x}},
      {"Escape twice", {{0, "\x1b"}, {40, "\x1b"}, {100, "x"}}, {kEscape, kEscape, x}},
      {"half a second after the Escape the bytes are keys again",
       {{0, "\x1b"}, {500, "[D"}},
       {kEscape, Key('[', 26), Key('D', 32)}},
      {"a sequence whose ESC had company is its key however late the rest",
       {{0, "\x1b["}, {40, "A"}},
       {kUp}},
      {"the same with parameters", {{0, "\x1b[1"}, {40, "~"}}, {Extended(71)}},
      {"a sequence dropped after half a second of silence",
       {{0, "\x1b["}, {600, "A"}},
       {Key('A', 30)}},
      {"a character broken by the next byte", {{0, "\xe2\x96"}, {40, "A"}}, {Key('A', 30)}},
      {"a 100 KB CSI never types its digits", floodReads, {}},
      {"typing after a 100 KB CSI and a pause", floodThenTyping, {x}},
      {"a 100 KB CSI ended by Enter", {{0, flood}, {10, "\r"}}, {Key(13, 28)}},
      // A control string that never ends holds the bytes after a pause only
      // as long as an answer could still end: they are the keys typed after it.
      {"keys typed after a title string that never ends",
       {{0, "\x1b]0;title"}, {100, " Smith"}, {400, ""}},
       {Key(' ', 57), Key('S', 31), Key('m', 50), Key('i', 23), Key('t', 20), Key('h', 35)}},
      {"Enter after a string that never ends: the keys, then Enter at once",
       {{0, "\x1b]0;title"}, {100, "Ann\r"}},
       {Key('A', 30), Key('n', 49), Key('n', 49), Key(13, 28)}},
      {"an arrow after a string that never ends", {{0, "\x1b]0;t"}, {60, "x\x1b[A"}}, {x, kUp}},
      {"more typed after a string that never ends than any answer holds",
       {{0, "\x1b]0;t"}, {60, std::string(KeyTokeniser::kMaxHeldBytes + 1, 'x')}},
       std::vector<DecodedKey>(KeyTokeniser::kMaxHeldBytes + 1, x)},
      {"an answer paused within its content and then ended is the answer",
       {{0, "\x1b]4;1;rgb:cd"}, {60, "cd/0000/0000\x07"}, {70, "x"}},
       {Palette(1, 0xCD0000), x}},
      {"an answer paused 200 ms after its terminator's ESC",
       {{0, "\x1bP1$r2 q\x1b"}, {200, "\\x"}},
       {CursorStyle(2), x}},
  };
  for (const Case& c : cases) {
    // The decoder for UTF-8, new for each entry, as several entries end with a sequence still
    // open.
    KeyDecoder decoder;
    const std::vector<DecodedKey> keys = DecodeReads(decoder, c.reads);
    EXPECT_EQ(keys, c.keys) << c.name << ": " << Describe(keys);
  }
}

// While the answers to queries are awaited (ExpectAnswers at time 0), an ESC
// a slow line has kept apart from the rest of its answer waits for it.
TEST(KeyDecoder, AnEscapeThatMayBeginAnAnswerWaitsForIt) {
  struct Case {
    const char* name;
    std::vector<TimedRead> reads;
    std::vector<DecodedKey> keys;
  };
  const DecodedKey x = Key('x', 45);
  // The entries bracket the wait. An ESC from 10 ms is still held at 910 ms and becomes part of
  // Up, but by 1200 ms it has become Escape. An answer at 800 ms moves the end, so that the ESC of
  // 900 ms can still be completed at 1500 ms. The device attributes are the last answer awaited:
  // after them an ESC at 20 ms is Escape by 50 ms.
  const Case cases[] = {
      {"the fence's ESC 200 ms before the rest",
       {{10, "\x1b"}, {210, "[?62;22c"}, {220, "x"}},
       {kDeviceAttributes, x}},
      {"200 ms after every ESC of a cursor style answer and the fence",
       {{10, "\x1b"}, {210, "P1$r2 q\x1b"}, {410, "\\\x1b"}, {610, "[?1;2c"}, {620, "x"}},
       {CursorStyle(2), kDeviceAttributes, x}},
      {"after the fence a lone ESC is the Escape key at 25 ms again",
       {{10, "\x1b[?1;2c"}, {20, "\x1b"}, {50, "x"}},
       {kDeviceAttributes, kEscape, x}},
      {"an ESC held 900 ms still begins its sequence", {{10, "\x1b"}, {910, "[A"}}, {kUp}},
      {"no answer at all: the Escape key once the wait is over",
       {{10, "\x1b"}, {1200, "x"}},
       {kEscape, x}},
      {"each answer that comes extends the wait",
       {{800, "\x1b]4;0;rgb:0/0/0\x07"}, {900, "\x1b"}, {1500, "]4;1;rgb:cd/0/0\x07x"}},
       {Palette(0, 0), Palette(1, 0xCD0000), x}},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    // Must come before the first read, since it sets how long an ESC in those reads is held. With
    // the window starting at 0, the times in the table are also times since the queries.
    decoder.ExpectAnswers(0);
    const std::vector<DecodedKey> keys = DecodeReads(decoder, c.reads);
    EXPECT_EQ(keys, c.keys) << c.name << ": " << Describe(keys);
  }
  // The wait is bounded: the Escape key comes at the end of the window.
  KeyDecoder decoder;
  std::vector<DecodedKey> keys;
  decoder.ExpectAnswers(0);
  decoder.Feed("\x1b", 10 * kMs, keys);
  // The window began at time 0, so its length is also its end. The ESC's own limit of 35 ms does
  // not count while answers are awaited.
  EXPECT_EQ(decoder.Deadline(), KeyDecoder::kAnswerWindowMicroseconds);
  decoder.StopExpectingAnswers();
  // The ESC falls back to its ordinary limit, counted from its arrival and not from this call: 10
  // ms + 25 ms = 35 ms.
  EXPECT_EQ(decoder.Deadline(), 10 * kMs + KeyDecoder::kLoneEscapeMicroseconds);
}

TEST(KeyDecoder, LoneEscapeBecomesEscapeOnlyAfterTheTimeout) {
  KeyDecoder decoder;
  std::vector<DecodedKey> keys;
  decoder.Feed("\x1b", 1000 * kMs, keys);
  // The deadline is a point in time, not a remaining duration: 1,000,000 + 25,000 = 1,025,000
  // microseconds. Starting at a time other than 0 makes the difference visible.
  ASSERT_EQ(decoder.Deadline(), 1000 * kMs + KeyDecoder::kLoneEscapeMicroseconds);
  // One millisecond early, the ESC may still begin a sequence and nothing may come out.
  decoder.Expire(1024 * kMs, keys);
  EXPECT_TRUE(keys.empty());
  // The limit is inclusive: an Expire at exactly the deadline releases the key. Otherwise a caller
  // that wakes at the deadline would find nothing to do and have to wake again.
  decoder.Expire(1025 * kMs, keys);
  EXPECT_EQ(keys, std::vector<DecodedKey>{kEscape});
  // With nothing held there is no time to wake for, which is not the same as a deadline of 0.
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
}

TEST(KeyDecoder, TimeoutRunsFromTheEscapeThatStartedTheSequence) {
  KeyDecoder decoder;
  std::vector<DecodedKey> keys;
  decoder.Feed("x\x1b", 0, keys);
  // The x before the ESC is complete and does not affect the wait, which runs from the time of the
  // read, here 0.
  EXPECT_EQ(decoder.Deadline(), KeyDecoder::kLoneEscapeMicroseconds);
  // A sequence under way is no Escape key: no timeout to wake for.
  decoder.Feed("[", 20 * kMs, keys);
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
  // Bytes decoded before a new ESC: the new ESC's wait starts when it came.
  decoder.Feed("A\x1b", 22 * kMs, keys);
  // The A completes the arrow begun at 0 ms, and the new ESC is timed from its own read: 22 ms +
  // 25 ms = 47 ms.
  EXPECT_EQ(decoder.Deadline(), 22 * kMs + KeyDecoder::kLoneEscapeMicroseconds);
  // No Escape is in the list: the second ESC is still held, as Expire was not called.
  EXPECT_EQ(keys, (std::vector<DecodedKey>{Key('x', 45), kUp}));
}

TEST(KeyDecoder, SingleByteCharacterSetInsteadOfUtf8) {
  // Latin-1: 0xEB is e with diaeresis (CP437 0x89), 0xE9 e with acute;
  // 0xA4, the currency sign, has no CP437 form.
  SingleByteInput::HighHalf latin1;
  // The table covers only bytes from 0x80 up, so a byte's index is its value less 0x80: 0xEB is
  // entry 0x6B.
  latin1[0xEB - 0x80] = U'\u00EB';
  latin1[0xE9 - 0x80] = U'\u00E9';
  latin1[0xA4 - 0x80] = U'\u00A4';
  KeyDecoder decoder(std::make_shared<SingleByteInput>(latin1));
  std::vector<DecodedKey> keys;
  // Six bytes, three keys: EB and E9 give their characters, A4 is dropped for want of a CP437
  // form, ESC with the second EB is an Alt combination and swallowed whole, and the a shows that
  // decoding goes on normally after it.
  decoder.Feed(
      "\xeb\xa4\xe9\x1b\xeb"
      "a",
      0, keys);
  EXPECT_EQ(keys, (std::vector<DecodedKey>{Key(0x89, 0), Key(0x82, 0), Key('a', 30)}))
      << Describe(keys);
}

TEST(KeyDecoder, Cp437CallerTypesItsOwnBytes) {
  // A BBS caller's terminal sends CP437: every byte from 0x80 up is the
  // character of that byte, 0x9B (the cent sign) too.
  for (unsigned byte = 0x80; byte < 256; ++byte) {
    // A new decoder for each byte, so that none can be read as the continuation of the one before.
    KeyDecoder decoder(SingleByteInput::Cp437());
    std::vector<DecodedKey> keys;
    // No Expire follows: the key must come out of Feed at once. A decoder that took 0x9B for a CSI
    // would hold it and return nothing.
    decoder.Feed(std::string(1, static_cast<char>(byte)), 0, keys);
    EXPECT_EQ(keys, std::vector<DecodedKey>{Key(static_cast<uint8_t>(byte), 0)}) << byte;
  }
}

TEST(KeyDecoder, TypingTheGlyphOfEveryCp437ByteGivesThatByte) {
  for (unsigned byte = 0x80; byte < 256; ++byte) {
    // A round trip: byte 0xDB is the full block, U+2588, encoded as E2 96 88, and must come back
    // as 0xDB. This also requires the 128 characters to differ, as two bytes with the same one
    // could not both return. The bytes below 0x80 are left out because there ASCII keys have scan
    // codes and the glyphs of control bytes are ignored.
    std::string utf8;
    AppendUtf8(utf8, Cp437ToUnicode(static_cast<uint8_t>(byte)));
    EXPECT_EQ(DecodeAtOnce(utf8), std::vector<DecodedKey>{Key(static_cast<uint8_t>(byte), 0)})
        << byte;
  }
}

}  // namespace
}  // namespace velko
