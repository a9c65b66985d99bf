// The door's pure parts: the DOOR32.SYS drop file read as outside input, the
// telnet filter on a raw connection, and the door's options.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/door/ansi_bbs_keys.h"
#include "platform/door/door_options.h"
#include "platform/door/drop_file.h"
#include "platform/door/telnet_filter.h"
#include "platform/terminal/input_character_set.h"
#include "platform/terminal/key_decoder.h"

namespace velko {
namespace {

// The other tests edit this text by searching it, so "Nyx" and "VELKO HQ" must stay in it and each
// of the eleven lines must end in CR LF.
const std::string kGoodDropFile =
    "2\r\n7\r\n38400\r\nVELKO HQ\r\n12\r\nAnn Smith\r\nNyx\r\n50\r\n42\r\n1\r\n3\r\n";

TEST(DropFile, AllElevenLinesAreRead) {
  std::string error;
  const auto drop = ParseDropFile(kGoodDropFile, error);
  ASSERT_TRUE(drop) << error;
  EXPECT_EQ(drop->commType, DropFile::CommType::kTelnet);
  EXPECT_EQ(drop->commHandle, 7);
  EXPECT_EQ(drop->baud, 38400u);
  EXPECT_EQ(drop->boardName, "VELKO HQ");
  EXPECT_EQ(drop->userRecord, 12u);
  EXPECT_EQ(drop->realName, "Ann Smith");
  EXPECT_EQ(drop->handle, "Nyx");
  EXPECT_EQ(drop->securityLevel, 50u);
  EXPECT_EQ(drop->minutesLeft, 42u);
  EXPECT_EQ(drop->emulation, 1u);
  EXPECT_EQ(drop->node, 3u);
}

TEST(DropFile, LineEndsAndTrailingLinesVary) {
  std::string lfOnly = kGoodDropFile;
  // Erases one CR per turn and searches again from the start, until find returns npos and only the
  // LFs are left.
  for (size_t at; (at = lfOnly.find('\r')) != std::string::npos;) lfOnly.erase(at, 1);
  const std::string cases[] = {
      lfOnly,
      kGoodDropFile.substr(0, kGoodDropFile.size() - 2),  // no end on the last line
      kGoodDropFile + "extra\r\nlines\r\n",
  };
  for (const std::string& text : cases) {
    std::string error;
    const auto drop = ParseDropFile(text, error);
    ASSERT_TRUE(drop) << error;
    EXPECT_EQ(drop->node, 3u);
    EXPECT_EQ(drop->handle, "Nyx");
  }
}

// A line changed to text that a board would never write, and what the
// refusal names.
TEST(DropFile, FaultyFilesAreRefusedNamingTheLine) {
  // Rebuilds the good file line by line, with one line swapped. Each turn finds the next CR LF
  // from at, copies or replaces what stands before it, and steps over the two bytes: withLine(2,
  // "-5") begins "2", "-5", "38400".
  auto withLine = [](size_t number, const std::string& text) {
    std::string file;
    size_t at = 0;
    for (size_t line = 1; line <= 11; ++line) {
      const size_t end = kGoodDropFile.find("\r\n", at);
      file += (line == number ? text : kGoodDropFile.substr(at, end - at)) + "\r\n";
      at = end + 2;
    }
    return file;
  };
  struct Case {
    std::string text;
    // A piece of the expected error text; empty means that the file must be accepted.
    std::string named;
  };
  // The large numbers sit just past a limit: 2147483648 is 2^31, one more than a 32-bit int holds,
  // and 4294967296 is 2^32, one more than a uint32_t holds. The 4096 added bytes follow eleven
  // good lines, so the length alone is the fault there. The NUL row gives its length of 3 because
  // the literal would otherwise end at the NUL.
  const Case cases[] = {
      {"2\r\n7\r\n", "has 2 lines"},
      {"", "has 0 lines"},
      {withLine(1, "3"), "line 1"},
      {withLine(1, "-1"), "line 1"},
      {withLine(2, "-5"), "line 2"},
      {withLine(2, "7; rm -rf /"), "line 2"},
      {withLine(2, "0x10"), "line 2"},
      {withLine(2, "99999999999"), "line 2"},
      {withLine(2, "2147483648"), "line 2"},
      {withLine(2, ""), "line 2"},
      {withLine(3, "fast"), "line 3"},
      {withLine(9, "4294967296"), "line 9"},
      {withLine(11, "3 "), ""},  // blanks around a number are fine
      {kGoodDropFile + std::string(4096, 'x'), "longer than 4096"},
      {withLine(7, std::string("N\0x", 3)), "NUL"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto drop = ParseDropFile(c.text, error);
    if (c.named.empty()) {
      EXPECT_TRUE(drop) << error;
      continue;
    }
    EXPECT_FALSE(drop) << c.named;
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
}

// Escape sequences go whole (a terminal reading the log later must not find
// "[2J" to act on), control characters one by one.
TEST(DropFile, NamesLoseControlCharactersAndLength) {
  std::string file = kGoodDropFile;
  // Without the title sequences (one ended by BEL, one by ESC and a backslash), the CSI sequences,
  // the two-character escapes and the DEL, what is left is " Nyx", the byte 0x89 and a blank; the
  // outer blanks go too. The literal is split before "c" because \x1bc would be read as one
  // hexadecimal escape.
  const std::string hostile =
      "\x1b]0;owned\x07\x1b[2J N\x1b[1;31my\x1b\\\x1b"
      "c\x7Fx\x89 \x1b]2;t\x1b\\";
  file.replace(file.find("Nyx"), 3, hostile);
  // The 200 letters must exceed kDropFileMaximumName, or the cut checked below would not happen.
  file.replace(file.find("VELKO HQ"), 8, std::string(200, 'B'));
  std::string error;
  const auto drop = ParseDropFile(file, error);
  ASSERT_TRUE(drop) << error;
  EXPECT_EQ(drop->handle, "Nyx\x89");
  EXPECT_EQ(drop->boardName, std::string(kDropFileMaximumName, 'B'));
  // The parsed handle keeps the caller's CP437 byte 0x89; only the form for the log turns it into
  // UTF-8. The next line shows that an ESC with nothing after it is dropped as well.
  EXPECT_EQ(NameForLog(drop->handle), "Nyx\u00EB");
  EXPECT_EQ(NameForLog("A\x1b[2JB\x1b"), "AB");
}

TEST(DropFile, OnlyAConnectedStreamSocketOfOursIsACommHandle) {
  std::string error;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // The two ends of a socketpair are connected from the start, so no listener is needed.
  EXPECT_TRUE(IsConnectedStreamSocket(pair[0], error)) << error;
  int datagrams[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, datagrams), 0);
  EXPECT_FALSE(IsConnectedStreamSocket(datagrams[0], error));
  EXPECT_NE(error.find("not a stream socket"), std::string::npos) << error;
  const int unconnected = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_FALSE(IsConnectedStreamSocket(unconnected, error));
  EXPECT_NE(error.find("not connected"), std::string::npos) << error;
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  EXPECT_FALSE(IsConnectedStreamSocket(pipeEnds[0], error));
  EXPECT_NE(error.find("not a socket"), std::string::npos) << error;
  // Duplicating and closing at once gives a number that was valid a moment ago and is free now.
  // Nothing may open a descriptor before the check, since the system hands out the lowest free
  // number and could reuse this one.
  const int closed = dup(pair[1]);
  close(closed);
  EXPECT_FALSE(IsConnectedStreamSocket(closed, error));
  EXPECT_NE(error.find("not open"), std::string::npos) << error;
  for (int fd :
       {pair[0], pair[1], datagrams[0], datagrams[1], unconnected, pipeEnds[0], pipeEnds[1]}) {
    close(fd);
  }
}

// Takes ints so that values above 127 can stand in the braces without a narrowing error, and
// appends them one at a time so that a 0 becomes a byte of the text instead of ending it.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string text;
  for (int b : bytes) text += static_cast<char>(b);
  return text;
}

using namespace telnet;

// Echo is offered in one direction only, with no DO ECHO, while the other two options are both
// offered and asked for. That is why a caller's WILL ECHO is refused in the table below.
TEST(TelnetFilter, TheDoorOffersEchoSuppressGoAheadAndBinary) {
  TelnetFilter filter;
  EXPECT_EQ(filter.Greeting(),
            Bytes({kIac, kWill, kEcho, kIac, kWill, kSuppressGoAhead, kIac, kWill, kBinary, kIac,
                   kDo, kSuppressGoAhead, kIac, kDo, kBinary}));
}

// What the caller sends after the greeting, and what the filter makes of it.
TEST(TelnetFilter, DataCommandsAndNegotiation) {
  struct Case {
    const char* name;
    std::string in;
    std::string data;
    std::string replies;
    // The value Feed should return; rows that leave it out expect false.
    bool breakAsked = false;
  };
  // A refusal answers in the opposite direction: DO gets WONT and WILL gets DONT, each with the
  // same option number. In the subnegotiation row the doubled IAC is a data byte, so the skipping
  // goes on through 'y' up to IAC SE and only "ab" comes out.
  const Case cases[] = {
      {"plain keys", "abc", "abc", ""},
      {"CR NUL is Enter", Bytes({'a', '\r', 0, 'b'}), "a\rb", ""},
      {"CR LF is Enter", "a\r\nb", "a\rb", ""},
      {"CR alone is Enter", "a\rb", "a\rb", ""},
      {"LF alone stays", "a\nb", "a\nb", ""},
      {"IAC IAC is the byte 0xFF", Bytes({'a', kIac, kIac, 'b'}), Bytes({'a', 0xFF, 'b'}), ""},
      {"the answers to our offers need no answer",
       Bytes({kIac, kDo, kEcho, kIac, kDo, kSuppressGoAhead, kIac, kWill, kSuppressGoAhead, 'k'}),
       "k", ""},
      {"a refused offer is taken as said", Bytes({kIac, kDont, kEcho, kIac, kWont, kBinary, 'k'}),
       "k", ""},
      {"asked for an option the door lacks: refused",
       Bytes({kIac, kDo, 24, kIac, kWill, 31, kIac, kWill, kEcho}), "",
       Bytes({kIac, kWont, 24, kIac, kDont, 31, kIac, kDont, kEcho})},
      {"a subnegotiation is skipped whole, IAC IAC inside it too",
       Bytes({'a', kIac, kSb, 24, 0, 'x', kIac, kIac, 'y', kIac, kSe, 'b'}), "ab", ""},
      {"Interrupt Process is the break", Bytes({'a', kIac, kInterruptProcess}), "a", "", true},
      {"Break is the break", Bytes({kIac, kBreak}), "", "", true},
      {"no-operation, go-ahead and are-you-there carry nothing",
       Bytes({kIac, 241, 'a', kIac, 249, kIac, 246, 'b'}), "ab", ""},
  };
  for (const Case& c : cases) {
    // The filter remembers option states and unfinished sequences between calls, so each row needs
    // a new one. The greeting comes first because some rows are answers to its offers.
    TelnetFilter filter;
    filter.Greeting();
    std::string data, replies;
    EXPECT_EQ(filter.Feed(c.in, data, replies), c.breakAsked) << c.name;
    EXPECT_EQ(data, c.data) << c.name;
    EXPECT_EQ(replies, c.replies) << c.name;
  }
}

TEST(TelnetFilter, SplitAnywhereTheResultIsTheSame) {
  // Holds each kind of sequence a read could break: CR NUL, CR LF, a command with its option, a
  // doubled IAC and a subnegotiation. A cut at 2 ends the first part on the CR, so the filter must
  // remember it to drop the NUL that opens the second part.
  const std::string in =
      Bytes({'H', '\r', 0, kIac, kDo, kEcho, 'i',  kIac, kIac, '\r',  '\n', kIac,
             kSb, 31,   0, 80,   0,   25,    kIac, kSe,  kIac, kWill, 24,   '!'});
  TelnetFilter whole;
  whole.Greeting();
  std::string wholeData, wholeReplies;
  whole.Feed(in, wholeData, wholeReplies);
  // Runs from 1 to size - 1, so neither part is empty. Both calls add to the same data and
  // replies.
  for (size_t cut = 1; cut < in.size(); ++cut) {
    TelnetFilter split;
    split.Greeting();
    std::string data, replies;
    split.Feed(in.substr(0, cut), data, replies);
    split.Feed(in.substr(cut), data, replies);
    EXPECT_EQ(data, wholeData) << "cut at " << cut;
    EXPECT_EQ(replies, wholeReplies) << "cut at " << cut;
  }
  // The loop only compares runs with each other; this pins the result itself, so that a mistake
  // common to all cuts is caught too.
  EXPECT_EQ(wholeData, Bytes({'H', '\r', 'i', 0xFF, '\r', '!'}));
}

TEST(TelnetFilter, AnOptionChangedTwiceIsAnsweredOnlyOnChange) {
  TelnetFilter filter;
  filter.Greeting();
  std::string data, replies;
  filter.Feed(Bytes({kIac, kDo, kEcho}), data, replies);  // the answer to our offer
  filter.Feed(Bytes({kIac, kDo, kEcho}), data, replies);  // again: no change
  EXPECT_EQ(replies, "");
  filter.Feed(Bytes({kIac, kDont, kEcho}), data, replies);
  EXPECT_EQ(replies, Bytes({kIac, kWont, kEcho}));
  // Feed appends to replies, so the old answer must go before the next check.
  replies.clear();
  filter.Feed(Bytes({kIac, kDont, kEcho}), data, replies);
  EXPECT_EQ(replies, "");
  // The offer was withdrawn by the DONT, so this DO is a new request and no longer an answer to
  // the greeting; it gets a WILL.
  filter.Feed(Bytes({kIac, kDo, kEcho}), data, replies);
  EXPECT_EQ(replies, Bytes({kIac, kWill, kEcho}));
}

// A caller repeating a request the door refuses (and never reading the
// answers) gets one refusal, not one each: the answers cannot grow without
// the option's state changing. Turned off by the caller, it is answered
// again the next time.
TEST(TelnetFilter, ARefusedOptionIsRefusedOncePerChange) {
  TelnetFilter filter;
  filter.Greeting();
  std::string data, replies;
  std::string flood;
  // That is 2000 requests in 6000 bytes, for two options only, so just two refusals may come back.
  for (int i = 0; i < 1000; ++i) flood += Bytes({kIac, kDo, 99, kIac, kWill, 98});
  filter.Feed(flood, data, replies);
  EXPECT_EQ(replies, Bytes({kIac, kWont, 99, kIac, kDont, 98}));
  replies.clear();
  // The DONT gets no answer, as the option is already off, but it makes the next DO count as new.
  // That one is refused and the repeat after it stays silent, which leaves one WONT for three
  // commands.
  filter.Feed(Bytes({kIac, kDont, 99, kIac, kDo, 99, kIac, kDo, 99}), data, replies);
  EXPECT_EQ(replies, Bytes({kIac, kWont, 99}));
  EXPECT_EQ(data, "");
}

TEST(TelnetFilter, AnEndlessSubnegotiationDoesNotSwallowTheKeys) {
  TelnetFilter filter;
  std::string data, replies;
  // No IAC SE ever comes, so the keys appear only if the filter gives up skipping within the 600
  // bytes. The check searches for them because some of the x's may come through as data too.
  filter.Feed(Bytes({kIac, kSb, 24}) + std::string(600, 'x') + "keys", data, replies);
  EXPECT_NE(data.find("keys"), std::string::npos);
}

TEST(TelnetFilter, OutputDoublesIac) {
  std::string out;
  TelnetFilter::Escape(Bytes({'a', 0xFF, 'b', 0xFF, 0xFF}), out);
  // The three 0xFF bytes become six and the letters stay single, so five bytes go out as eight.
  EXPECT_EQ(out, Bytes({'a', 0xFF, 0xFF, 'b', 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(AnsiBbsKeys, TheKeysOfABulletinBoardsTerminal) {
  struct Case {
    std::string bytes;
    std::vector<DecodedKey> keys;
  };
  // A key that is no break; the first field is true only in the Ctrl-C row.
  auto key = [](uint8_t character, uint8_t scanCode) {
    return DecodedKey{false, KeyStroke{character, scanCode}};
  };
  // Parameters decide: CSI K alone is End, but CSI 2K gives no key at all. Bytes 0x08 and 0x7F
  // both arrive as Backspace, and CP437 bytes above 0x7F keep their value with scan code 0.
  const Case cases[] = {
      {"\x1b[K", {key(0, scan_code::kEnd)}},
      {"\x1b[@", {key(0, scan_code::kInsert)}},
      {"\x1b[V\x1b[U", {key(0, 73), key(0, 81)}},
      {"\x1b[H\x1b[A\x1b[B\x1b[C\x1b[D",
       {key(0, scan_code::kHome), key(0, scan_code::kUp), key(0, scan_code::kDown),
        key(0, scan_code::kRight), key(0, scan_code::kLeft)}},
      {"\x1b[Z\x1b[3~\x1b[F",
       {key(0, scan_code::kShiftTab), key(0, scan_code::kDelete), key(0, scan_code::kEnd)}},
      {"\x08\x7f", {key(0x08, 14), key(0x08, 14)}},
      {"\r\t", {key(0x0D, 28), key(0x09, 15)}},
      {"Zo\x89\x9a", {key('Z', 44), key('o', 24), key(0x89, 0), key(0x9A, 0)}},
      {"\x03", {DecodedKey{true, KeyStroke{}}}},
      {"\x1b[2K\x1b[1;5K", {}},  // erase-line sequences with parameters are no keys
  };
  for (const Case& c : cases) {
    KeyDecoder decoder(SingleByteInput::Cp437(), MapAnsiBbsKeyUnit);
    std::vector<DecodedKey> keys;
    decoder.Feed(c.bytes, 0, keys);
    // The bytes were fed at time 0; a time far later makes the decoder settle whatever it still
    // holds back, so the comparison sees the final list.
    decoder.Expire(1000000, keys);
    EXPECT_EQ(keys, c.keys) << c.bytes;
  }
}

constexpr CommandLineOption kAppgenOptions[] = {
    kDoorOption,     kDropFileOption,    kSaveDirectoryOption, kTelnetOption, kBaudOption,
    kTimeLeftOption, kIdleTimeoutOption, kCharsetOption,       kHelpOption,
};
constexpr ProgramDescription kAppgen{.name = "appgen", .about = "", .options = kAppgenOptions};
// The loader has no --save-dir, so the rows for it cannot give one and must pass without it.
constexpr CommandLineOption kLoaderOptions[] = {kDoorOption, kDropFileOption, kTelnetOption};
constexpr ProgramDescription kLoader{.name = "loader", .about = "", .options = kLoaderOptions};

TEST(DoorOptions, TakenFromTheCommandLineAndChecked) {
  struct Case {
    std::vector<const char*> argv;
    std::string error;  // "" when accepted
  };
  // A command line with no door option at all is accepted, but a save directory without a door is
  // not. A drop file already gives the comm type, so --telnet beside it is refused. The value
  // 9999999999 is made of digits only but lies above the uint32_t limit of 4294967295.
  const Case cases[] = {
      {{"appgen"}, ""},
      {{"appgen", "--door", "--save-dir", "/srv"}, ""},
      {{"appgen", "--dropfile=/bbs/DOOR32.SYS", "--save-dir=/srv", "--idle-timeout", "60"}, ""},
      {{"appgen", "--door"}, "never the current one"},
      {{"loader", "--dropfile", "/d"}, ""},
      {{"appgen", "--door", "--dropfile", "/d", "--save-dir", "/s"}, "give one"},
      {{"appgen", "--save-dir", "/s"}, "need --door or --dropfile"},
      {{"appgen", "--door", "--save-dir", "/s", "--baud", "fast"}, "whole number"},
      {{"appgen", "--door", "--save-dir", "/s", "--time-left", "-3"}, "whole number"},
      {{"appgen", "--door", "--save-dir", "/s", "--idle-timeout", "9999999999"}, "whole number"},
      {{"appgen", "--dropfile", "/d", "--telnet", "--save-dir", "/s"}, "comm type"},
      {{"appgen", "--door", "--save-dir", "/s", "--charset", "latin1"}, "cp437 or utf8"},
  };
  for (const Case& c : cases) {
    const bool loader = std::string(c.argv[0]) == "loader";
    const CommandLine line = ParseCommandLine(loader ? kLoader : kAppgen,
                                              static_cast<int>(c.argv.size()), c.argv.data());
    // Every row must get through the general parser, so that the errors compared below come from
    // DoorOptionsFrom.
    ASSERT_EQ(line.outcome, CommandLine::Outcome::kRun) << line.standardError;
    DoorOptions options;
    std::string error;
    // The second argument is true for appgen, which must be told where to save, and false for the
    // loader.
    const bool ok = DoorOptionsFrom(line, !loader, options, error);
    if (c.error.empty()) {
      EXPECT_TRUE(ok) << c.argv.size() << ": " << error;
    } else {
      EXPECT_FALSE(ok) << c.argv.size();
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
  const char* argv[] = {"appgen", "--door",         "--telnet", "--baud",     "2400", "--time-left",
                        "90",     "--idle-timeout", "0",        "--save-dir", "/srv", "--charset",
                        "utf8"};
  // The count must match the 13 words of argv above, which has no null pointer at its end.
  const CommandLine line = ParseCommandLine(kAppgen, 13, argv);
  DoorOptions options;
  std::string error;
  ASSERT_TRUE(DoorOptionsFrom(line, true, options, error)) << error;
  EXPECT_TRUE(options.standardStreams && options.telnet);
  EXPECT_EQ(options.baud, 2400u);
  // The option is in seconds and is kept as given, whereas the drop file counts the time left in
  // minutes.
  EXPECT_EQ(options.timeLeftSeconds, 90u);
  // An explicit 0 is a valid whole number and is kept, not replaced by a default.
  EXPECT_EQ(options.idleSeconds, 0u);
  EXPECT_EQ(options.saveDirectory, "/srv");
  EXPECT_EQ(options.charset, DoorCharset::kUtf8);
}

}  // namespace
}  // namespace velko
