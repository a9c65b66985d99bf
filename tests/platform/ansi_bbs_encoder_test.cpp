// The frame encoder speaking ANSI-BBS, as the door sends frames to the
// terminal of a bulletin board's caller: CP437 bytes, 16 colours with bold
// and blink, only the old ANSI drivers' sequences.
#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <string>

#include "platform/common/cp437.h"
#include "platform/terminal/frame_encoder.h"
#include "tests/platform/second_frame.h"
#include "tests/support/vterm_screen.h"

namespace velko {
namespace {

// The encoder sends glyphs out of this table, and the last test works out the expected glyphs from
// it too, so a substituted character is expected as its substitute.
const GlyphTable kCp437 = GlyphTable::Cp437();

// The PC's 16 colours as the emulated DAC gives them.
constexpr uint32_t kPcColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                     0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                     0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Splits a text attribute as the PC does: bits 0 to 3 are the foreground, bits 4 to 6 the
// background, bit 7 blink. 0xC7 gives foreground 7 (0xAAAAAA), background 4 (0xAA0000) and blink
// on, so a background comes from the first eight colours.
CellLook Look(uint8_t character, uint8_t attribute) {
  return CellLook{character, (attribute & 0x80) != 0, kPcColours[attribute & 0x0F],
                  kPcColours[(attribute >> 4) & 0x07]};
}

// The bytes of the second frame after the first one has been sent.
std::string Delta(const Frame& first, const Frame& second) {
  // A new encoder for each call, so no case depends on the frame or colours that an earlier case
  // left behind.
  FrameEncoder encoder(TerminalProfile::AnsiBbs(), kCp437);
  return test::SecondFrameBytes(encoder, first, second);
}

TEST(AnsiBbsEncoder, GlyphsAreCp437BytesWithoutControls) {
  struct Case {
    uint8_t byte;
    const char* sent;
  };
  const Case cases[] = {{'A', "A"},     {0x89, "\x89"}, {0xC9, "\xC9"}, {0xDB, "\xDB"},
                        {0x9A, "\x9A"}, {0xFF, " "},    {0x00, " "},    {0x1B, "<"},
                        {0x10, ">"},    {0x0D, "?"},    {0x7F, "?"}};
  for (const Case& c : cases) EXPECT_STREQ(kCp437.glyphs[c.byte].data(), c.sent) << int(c.byte);
  // Goes through the whole table: each glyph must be one byte followed by its terminator, because
  // a second byte would move the terminal's cursor one column too far.
  for (unsigned byte = 0; byte < 256; ++byte) {
    const auto sent = static_cast<uint8_t>(kCp437.glyphs[byte][0]);
    EXPECT_TRUE(sent >= 0x20 && sent != 0x7F && sent != 0xFF) << byte;
    EXPECT_EQ(kCp437.glyphs[byte][1], '\0') << byte;
  }
}

TEST(AnsiBbsEncoder, ChangesUseTheOldDriversSequences) {
  struct Case {
    const char* name;
    void (*change)(Frame&);
    std::string bytes;
  };
  // Frame cells count from 0 and the sequences from 1, so At(10, 5) is addressed as 6;11. Most
  // cases end in 1;1H because the frame's cursor stays at 0,0 and must be put back. After 'x' in
  // column 3 the cursor stands in column 4, so five columns forward reach 'y' in column 9, and
  // four back reach column 0. PC colour 1 is blue, which is ANSI 4, hence 44 for a background of
  // 1.
  const Case cases[] = {
      {"nothing", [](Frame&) {}, ""},
      {"a typed character at the cursor: no hiding for so little",
       [](Frame& f) { f.At(0, 0).character = 'A', f.cursorColumn = 1; }, "A"},
      {"a CP437 character elsewhere", [](Frame& f) { f.At(10, 5).character = 0x89; },
       "\x1b[6;11H\x89\x1b[1;1H"},
      {"further along the row: cursor forward, not a column move",
       [](Frame& f) { f.At(3, 2).character = 'x', f.At(9, 2).character = 'y'; },
       "\x1b[3;4Hx\x1b[5Cy\x1b[1;1H"},
      {"one column back to the cursor",
       [](Frame& f) { f.At(3, 2).character = 'x', f.cursorRow = 2; }, "\x1b[3;4Hx\x1b[4D"},
      {"bright foreground: bold", [](Frame& f) { f.At(0, 1) = Look('a', 0x1E); },
       "\x1b[2;1H\x1b[1;33;44ma\x1b[1;1H"},
      {"bold switched off by a reset, and both colours again",
       [](Frame& f) { f.At(0, 1) = Look('a', 0x1E), f.At(1, 1) = Look('b', 0x16); },
       "\x1b[2;1H\x1b[1;33;44ma\x1b[0;33;44mb\x1b[1;1H"},
      {"attribute bit 7: SGR 5, a bright background where the terminal shows it so",
       [](Frame& f) { f.At(0, 1) = Look('a', 0xC7); }, "\x1b[2;1H\x1b[5;41ma\x1b[1;1H"},
      {"blink switched off by a reset",
       [](Frame& f) { f.At(0, 1) = Look('a', 0xC7), f.At(1, 1) = Look('b', 0x47); },
       "\x1b[2;1H\x1b[5;41ma\x1b[0;37;41mb\x1b[1;1H"},
      {"a blank run inside a row is written, not erased (no ECH), the cursor hidden meanwhile",
       [](Frame& f) {
         // Columns 10 to 49 are 40 cells that stop short of the row's end. Erasing to the end
         // would also recolour columns 50 to 79, so 40 spaces are expected.
         for (unsigned c = 10; c < 50; ++c) f.At(c, 5) = Look(' ', 0x17);
       },
       "\x1b[?25l\x1b[6;11H\x1b[44m" + std::string(40, ' ') + "\x1b[1;1H\x1b[?25h"},
      {"a blank run to the end of the row is erased",
       [](Frame& f) {
         // Columns 40 to 79 reach the edge, so one erase replaces 40 spaces. The background is set
         // first because the erased cells are to take the current one.
         for (unsigned c = 40; c < 80; ++c) f.At(c, 3) = Look(' ', 0x17);
       },
       "\x1b[4;41H\x1b[44m\x1b[K\x1b[1;1H"},
      {"the bottom-right cell is never written", [](Frame& f) { f.At(79, 24).character = 'z'; },
       ""},
      {"but erased when it becomes a blank of another colour",
       [](Frame& f) { f.At(79, 24) = Look(' ', 0x47); }, "\x1b[25;80H\x1b[41m\x1b[K\x1b[1;1H"},
      {"the cursor moved only", [](Frame& f) { f.cursorColumn = 4, f.cursorRow = 24; },
       "\x1b[25;5H"},
      {"the cursor hidden", [](Frame& f) { f.cursorShape = 0xFFFF; }, "\x1b[?25l"},
      {"a block cursor is still just the cursor: no shape is sent",
       [](Frame& f) { f.cursorShape = 0x000F; }, ""},
  };
  // The first frame is a default Frame each time, so the expected bytes come from the change
  // alone.
  for (const Case& c : cases) {
    Frame second;
    c.change(second);
    EXPECT_EQ(Delta(Frame{}, second), c.bytes) << c.name;
  }
}

TEST(AnsiBbsEncoder, FirstFrameClearsInGreyOnBlackAndSendsOnlyWhatDiffers) {
  FrameEncoder encoder(TerminalProfile::AnsiBbs(), kCp437);
  Frame frame;
  // A full block in colour 12, bright red, is sent as bold plus 31. The clear has already homed
  // the cursor, so no move comes before the block, and one step back returns to column 0.
  frame.At(0, 0) = Look(0xDB, 0x0C);
  std::string out;
  encoder.Encode(frame, out);
  EXPECT_EQ(out, "\x1b[0;37;40m\x1b[H\x1b[2J\x1b[1;31m\xDB\x1b[D");
  out.clear();
  encoder.Invalidate();
  encoder.Encode(Frame{}, out);
  EXPECT_EQ(out, "\x1b[0;37;40m\x1b[H\x1b[2J") << "after Invalidate, a clear screen again";
}

// A terminal of a bulletin board: CP437 bytes turned into their glyphs, bold
// making the foreground bright, reading the encoder's output.
class BbsTerminal {
 public:
  // The screen takes UTF-8, so bytes from 0x80 up are converted: 0xDB becomes the three bytes of
  // U+2588. Bytes below 0x80 pass unchanged, which keeps escape sequences whole.
  void Feed(const std::string& cp437) {
    std::string utf8;
    for (const char byte : cp437) {
      const auto b = static_cast<uint8_t>(byte);
      if (b < 0x80) {
        utf8 += byte;
      } else {
        AppendUtf8(utf8, Cp437ToUnicode(b));
      }
    }
    screen_.Feed(utf8);
  }
  VTermScreenCell Cell(unsigned column, unsigned row) const { return screen_.Cell(column, row); }
  VTermPos Cursor() const { return screen_.Cursor(); }

 private:
  // With bold shown as bright, bold and colour 1 read back as index 9, so the test can compare a
  // foreground by a single index from 0 to 15.
  test::VtermScreen screen_{kScreenColumns, kScreenRows, {.boldIsBright = true}};
};

// Every sequence is one of CUP, CUF, CUB, EL, ED, SGR or DECTCEM; every
// other byte a printable CP437 character.
std::string ForeignSequence(const std::string& out) {
  // Returns a description of the first byte or sequence outside the allowed set, or an empty
  // string when there is none, so a failed test names the culprit.
  for (size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<uint8_t>(out[i]);
    if (b == 0x7F || b == 0xFF) return "byte " + std::to_string(b);
    if (b >= 0x20) continue;
    if (b != 0x1B || i + 1 >= out.size() || out[i + 1] != '[')
      return "control " + std::to_string(b);
    // The parameter bytes 0x30 to 0x3F include '?' as well as digits and semicolons, so a private
    // sequence is read whole and then judged by its parameters.
    size_t end = i + 2;
    while (end < out.size() && (out[end] >= 0x30 && out[end] <= 0x3F)) ++end;
    if (end >= out.size()) return "unfinished sequence";
    const std::string parameters = out.substr(i + 2, end - i - 2);
    const char final = out[end];
    const bool plain = parameters.find_first_not_of("0123456789;") == std::string::npos;
    const bool known = (plain && std::string("HCDKJm").find(final) != std::string::npos) ||
                       (parameters == "?25" && (final == 'h' || final == 'l'));
    if (!known) return "sequence " + parameters + final;
    // Leaves i on the final byte, and the loop's increment steps past it. For ESC [6;11H starting
    // at 0, the parameters fill 2 to 5 and i becomes 6.
    i = end;
  }
  return "";
}

TEST(AnsiBbsEncoder, TerminalShowsEveryFrameOfARandomSequence) {
  // The fixed seed makes a failing step come up again on the next run with the same library.
  std::mt19937 random(4321);
  FrameEncoder encoder(TerminalProfile::AnsiBbs(), kCp437);
  BbsTerminal terminal;
  // Frame, encoder and terminal all live through the 60 steps. Each step is encoded as a change to
  // the one before, so a cell wrongly left out stays wrong on the terminal and is found.
  Frame frame;
  for (int step = 0; step < 60; ++step) {
    // Every third step may change up to 2000 cells and the others up to 90, so both crowded and
    // sparse updates are encoded.
    const int changes = std::uniform_int_distribution<int>(0, step % 3 == 0 ? 2000 : 90)(random);
    for (int i = 0; i < changes; ++i) {
      frame.cells[random() % frame.cells.size()] =
          Look(static_cast<uint8_t>(random()), static_cast<uint8_t>(random()));
    }
    for (int run = 0; run < 4; ++run) {
      const unsigned row = random() % kScreenRows;
      const unsigned start = random() % kScreenColumns;
      // Half the runs reach the row's end, where erasing is possible. The others stop before it:
      // from column 70 the end falls between 70 and 79, and 70 means an empty run.
      const unsigned end =
          random() % 2 ? kScreenColumns : start + random() % (kScreenColumns - start);
      // The mask keeps the background bits alone, so a run has one colour and no blink.
      const CellLook blank = Look(' ', static_cast<uint8_t>(random() & 0x70));
      for (unsigned column = start; column < end; ++column) frame.At(column, row) = blank;
    }
    frame.cursorColumn = static_cast<uint8_t>(random() % 80);
    frame.cursorRow = static_cast<uint8_t>(random() % 25);
    std::string out;
    encoder.Encode(frame, out);
    // Checked before feeding, so that a sequence outside the allowed set is reported as such and
    // not as a wrong cell later.
    ASSERT_EQ(ForeignSequence(out), "") << "step " << step;
    terminal.Feed(out);
    for (unsigned row = 0; row < kScreenRows; ++row) {
      for (unsigned column = 0; column < kScreenColumns; ++column) {
        const CellLook& want = frame.At(column, row);
        const VTermScreenCell got = terminal.Cell(column, row);
        const bool bottomRight = column == 79 && row == 24;
        const char32_t glyph =
            kCp437.glyphs[want.character][0] == ' '
                ? U' '
                : Cp437ToUnicode(static_cast<uint8_t>(kCp437.glyphs[want.character][0]));
        if (bottomRight && glyph != U' ') continue;  // never written
        // The terminal library gives 0 for a cell that was erased and not written since, which
        // looks the same as a space.
        const uint32_t shown = got.chars[0] == 0 ? U' ' : got.chars[0];
        ASSERT_EQ(shown, glyph) << "step " << step << " cell " << column << "," << row;
        // Foreground and blink are compared only under a visible glyph, since an erased or blank
        // cell need not carry them. The background is compared for blanks too.
        if (glyph != U' ') {
          ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&got.fg));
          ASSERT_EQ(got.fg.indexed.idx, AnsiFromPcColour(Nearest16(want.foreground)))
              << "step " << step << " cell " << column << "," << row;
          ASSERT_EQ(got.attrs.blink != 0, want.blink) << "step " << step;
        }
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&got.bg));
        ASSERT_EQ(got.bg.indexed.idx, AnsiFromPcColour(Nearest8(want.background)))
            << "step " << step << " cell " << column << "," << row;
      }
    }
    EXPECT_EQ(terminal.Cursor().col, frame.cursorColumn);
    EXPECT_EQ(terminal.Cursor().row, frame.cursorRow);
  }
}

}  // namespace
}  // namespace velko
