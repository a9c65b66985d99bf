#include "platform/terminal/frame_encoder.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform/common/cp437.h"
#include "tests/platform/second_frame.h"
#include "tests/support/vterm_screen.h"

namespace velko {
namespace {

const GlyphTable kUtf8 = GlyphTable::Utf8();

// A frame with every cell light grey on black, the cursor at the top left.
Frame Blank() { return Frame{}; }

// The bytes of the second frame after the first one has been sent.
std::string Delta(const Frame& first, const Frame& second, bool wraps = true,
                  bool shortMoves = false) {
  TerminalProfile profile = TerminalProfile::XtermLike(ColourMode::kTrueColour);
  profile.shortMoves = shortMoves;
  FrameEncoder encoder(profile, kUtf8);
  encoder.SetWrapsAfterLastColumn(wraps);
  return test::SecondFrameBytes(encoder, first, second);
}

// An encoder for an 80-column xterm-like terminal in 24-bit colour that
// erases with the current background (bce).
FrameEncoder ErasingEncoder() {
  TerminalProfile profile = TerminalProfile::XtermLike(ColourMode::kTrueColour);
  profile.erasesWithBackground = true;
  FrameEncoder encoder(profile, kUtf8);
  encoder.SetWrapsAfterLastColumn(true);
  return encoder;
}

TEST(FrameEncoder, SmallChangesSendOnlyWhatChanged) {
  struct Case {
    const char* name;
    void (*change)(Frame&);
    std::string bytes;
  };
  const Case cases[] = {
      {"nothing", [](Frame&) {}, ""},
      {"one cell, same colours", [](Frame& f) { f.At(10, 5).character = 'A'; },
       "\x1b[6;11HA\x1b[1;1H"},
      {"two adjacent cells after a short gap: the gap written over, shorter than a move",
       [](Frame& f) { f.At(3, 0).character = 'x', f.At(4, 0).character = 'y'; }, "   xy\x1b[1G"},
      {"same row further on: column move",
       [](Frame& f) { f.At(3, 2).character = 'x', f.At(9, 2).character = 'y'; },
       "\x1b[3;4Hx\x1b[10Gy\x1b[1;1H"},
      {"foreground only",
       [](Frame& f) { f.At(0, 1).character = 'F', f.At(0, 1).foreground = 0xFF5555; },
       "\x1b[2;1H\x1b[38;2;255;85;85mF\x1b[1;1H"},
      {"a blank's foreground and blink, which nothing shows: nothing",
       [](Frame& f) { f.At(0, 1).foreground = 0xFF5555, f.At(1, 1).blink = true; }, ""},
      {"blink on, then off again for the next cell",
       [](Frame& f) {
         f.At(0, 1).character = 'b', f.At(0, 1).blink = true, f.At(1, 1).character = 'k';
       },
       "\x1b[2;1H\x1b[5mb\x1b[25mk\x1b[1;1H"},
      {"cursor moved only", [](Frame& f) { f.cursorColumn = 4, f.cursorRow = 24; }, "\x1b[25;5H"},
      {"cursor hidden by 0xFFFF", [](Frame& f) { f.cursorShape = 0xFFFF; }, "\x1b[?25l"},
      {"cursor hidden by bit 13", [](Frame& f) { f.cursorShape = 0x2607; }, "\x1b[?25l"},
      {"cursor as a block", [](Frame& f) { f.cursorShape = 0x000F; }, "\x1b[1 q"},
      {"last column, then the start of the next row: the wrap carries on",
       [](Frame& f) { f.At(79, 0).character = 'e', f.At(0, 1).character = 's'; },
       "\x1b[80Ges\x1b[1;1H"},
      {"last column, then the cursor back on that row: a column move, the row is certain",
       [](Frame& f) { f.At(79, 3).character = 'e', f.cursorColumn = 10, f.cursorRow = 3; },
       "\x1b[4;80He\x1b[11G"},
      {"glyphs: 0x01 a smiley, 0xFF a no-break space",
       [](Frame& f) { f.At(0, 3).character = 0x01, f.At(1, 3).character = 0xFF; },
       "\x1b[4;1H\u263A\u00A0\x1b[1;1H"},
      {"a blank between red letters keeps the red: nothing shows a blank's foreground",
       [](Frame& f) {
         f.At(0, 1).character = 'R', f.At(0, 1).foreground = 0xFF5555;
         f.At(1, 1).foreground = 0x00AA00, f.At(1, 1).background = 0x0000AA;
         f.At(2, 1).character = 'G', f.At(2, 1).foreground = 0xFF5555;
       },
       "\x1b[2;1H\x1b[38;2;255;85;85mR\x1b[48;2;0;0;170m \x1b[48;2;0;0;0mG\x1b[1;1H"},
  };
  for (const Case& c : cases) {
    Frame second = Blank();
    c.change(second);
    EXPECT_EQ(Delta(Blank(), second), c.bytes) << c.name;
  }
  // A wider terminal does not wrap after column 80: a move is needed.
  Frame second = Blank();
  second.At(79, 0).character = 'e', second.At(0, 1).character = 's';
  EXPECT_EQ(Delta(Blank(), second, false), "\x1b[80Ge\x1b[2;1Hs\x1b[1;1H");
}

// A character in the colours of a form's field: light blue on black.
CellLook Dot(uint8_t character = 0xFA) { return CellLook{character, false, 0x5555FF, 0}; }

// A red block at the start of row 2, and a field of dots on row 3 with the
// cursor at its start, written last: its colours stay in force.
Frame WithBlockAndField() {
  Frame f = Blank();
  f.At(1, 2).character = 0xDB, f.At(1, 2).foreground = 0xFF5555;
  for (unsigned column = 10; column < 20; ++column) f.At(column, 3) = Dot();
  f.cursorColumn = 10, f.cursorRow = 3;
  return f;
}

TEST(FrameEncoder, ChangesFromAFrameWithContent) {
  struct Case {
    const char* name;
    bool shortMoves;
    void (*change)(Frame&);
    std::string bytes;
  };
  const Case cases[] = {
      {"an unchanged cell in the next cell's colours is written again in them, "
       "shorter than a move",
       false,
       [](Frame& f) {
         f.At(0, 2).character = 'A';
         f.At(2, 2).character = 'B', f.At(2, 2).foreground = 0xFF5555;
       },
       "\x1b[3;1H\x1b[38;2;170;170;170mA\x1b[38;2;255;85;85m\u2588B\x1b[4;11H"},
      {"short moves: along the row by CUF, home without parameters", true,
       [](Frame& f) {
         f.At(3, 5) = f.At(9, 5) = Dot('x');
         f.cursorColumn = 0, f.cursorRow = 0;
       },
       "\x1b[6;4Hx\x1b[5Cx\x1b[H"},
      {"short moves: down a row by CUD, down and back a cell, then CUP as short as both", true,
       [](Frame& f) { f.At(10, 4) = f.At(10, 5) = Dot('a'); }, "\x1b[Ba\x1b[B\x1b[Da\x1b[4;11H"},
      {"short moves: the start of a row by CUP without its column", true,
       [](Frame& f) {
         f.At(0, 7) = Dot('z');
         f.cursorColumn = 1, f.cursorRow = 7;
       },
       "\x1b[8Hz"},
      {"short moves: the cursor straight up by VPA", true, [](Frame& f) { f.cursorRow = 0; },
       "\x1b[d"},
      {"short moves: a typed character's echo goes after the field's next cell, which is "
       "in the colours in force",
       true,
       [](Frame& f) {
         f.At(10, 3).character = 'N', f.At(10, 3).foreground = 0xFFFFFF;
         f.At(11, 3).character = '*';
         f.cursorColumn = 11;
       },
       "\x1b[C*\x1b[2D\x1b[38;2;255;255;255mN"},
  };
  for (const Case& c : cases) {
    Frame second = WithBlockAndField();
    c.change(second);
    EXPECT_EQ(Delta(WithBlockAndField(), second, true, c.shortMoves), c.bytes) << c.name;
  }
}

TEST(FrameEncoder, FirstFrameClearsAndSendsEveryCellWithItsColours) {
  FrameEncoder encoder(TerminalProfile::XtermLike(ColourMode::k256), kUtf8);
  encoder.SetWrapsAfterLastColumn(true);
  std::string out;
  encoder.Encode(Blank(), out);
  const std::string start = "\x1b[?25l\x1b[0m\x1b[H\x1b[2J\x1b[25;38;5;248;48;5;16m";
  ASSERT_EQ(out.substr(0, start.size()), start);
  EXPECT_EQ(out.substr(start.size(), 2000), std::string(2000, ' '));
  // The cursor: underline (the BIOS default shape) at the top left, shown.
  EXPECT_EQ(out.substr(start.size() + 2000), "\x1b[1;1H\x1b[3 q\x1b[?25h");
  out.clear();
  encoder.Invalidate();
  encoder.Encode(Blank(), out);
  EXPECT_EQ(out.substr(0, start.size()), start) << "after Invalidate, a full frame again";
}

TEST(FrameEncoder, ACursorPutBackAsFoundIsShapedAndShownAgain) {
  FrameEncoder encoder(TerminalProfile::XtermLike(ColourMode::k256), kUtf8);
  std::string out;
  Frame hidden = Blank();
  hidden.cursorShape = 0xFFFF;
  encoder.Encode(hidden, out);
  EXPECT_FALSE(encoder.ChangedCursorShape()) << "a hidden cursor is never shaped";
  out.clear();
  encoder.Encode(Blank(), out);
  EXPECT_EQ(out, "\x1b[1;1H\x1b[3 q\x1b[?25h");
  EXPECT_TRUE(encoder.ChangedCursorShape());
  // A suspend put the terminal's own style back and showed the cursor.
  encoder.ForgetCursor();
  out.clear();
  encoder.Encode(Blank(), out);
  EXPECT_EQ(out, "\x1b[3 q");
  encoder.ForgetCursor();
  out.clear();
  encoder.Encode(hidden, out);
  EXPECT_EQ(out, "\x1b[?25l");
  EXPECT_TRUE(encoder.ChangedCursorShape()) << "still to be put back at the end";
}

// The sequences a profile lacks are never sent, whatever the frames: the
// screen still comes out right (libvterm shows it).
TEST(FrameEncoder, NoSequenceThatTheProfileLacks) {
  struct Case {
    const char* what;
    bool columnMove, eraseCharacters, insertDelete;
    const char* absent;  // CSI finals that must not appear
  };
  const Case cases[] = {
      {"a vt100: no CHA, ECH, ICH nor DCH", false, false, false, "GX@P"},
      {"short moves without CHA", false, true, true, "G"},
      {"no insert and delete", true, true, false, "@P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalProfile profile = TerminalProfile::XtermLike(ColourMode::kTrueColour);
    profile.shortMoves = true;
    profile.erasesWithBackground = true;
    profile.columnMove = c.columnMove;
    profile.eraseCharacters = c.eraseCharacters;
    profile.insertDeleteCharacters = c.insertDelete;
    FrameEncoder encoder(profile, kUtf8);
    encoder.SetWrapsAfterLastColumn(true);
    test::VtermScreen terminal(kScreenColumns, kScreenRows);
    std::mt19937 random(7);
    Frame frame = Blank();
    std::string all;
    for (int step = 0; step < 80; ++step) {
      // A line that glides, blank runs in the middle of rows, scattered cells.
      const unsigned row = random() % kScreenRows;
      const unsigned shift = 1 + random() % 3;
      for (unsigned column = kScreenColumns - 1; column >= shift; --column) {
        frame.At(column, row) = frame.At(column - shift, row);
      }
      for (unsigned column = 0; column < shift; ++column) frame.At(column, row).character = 'a';
      const unsigned blankStart = random() % 60;
      for (unsigned column = blankStart; column < blankStart + 15; ++column) {
        frame.At(column, (row + 3) % kScreenRows).character = ' ';
      }
      frame.At(random() % kScreenColumns, random() % kScreenRows).character =
          static_cast<uint8_t>('A' + random() % 26);
      frame.cursorColumn = static_cast<uint8_t>(random() % kScreenColumns);
      frame.cursorRow = static_cast<uint8_t>(random() % kScreenRows);
      std::string out;
      encoder.Encode(frame, out);
      terminal.Feed(out);
      all += out;
      for (unsigned r = 0; r < kScreenRows; ++r) {
        for (unsigned column = 0; column < kScreenColumns; ++column) {
          const uint32_t got = terminal.CodePoint(static_cast<int>(column), static_cast<int>(r));
          ASSERT_EQ(got == 0 ? U' ' : got, Cp437ToUnicode(frame.At(column, r).character))
              << column << "," << r << " at step " << step;
        }
      }
    }
    for (size_t at = all.find("\x1b["); at != std::string::npos; at = all.find("\x1b[", at + 1)) {
      size_t end = at + 2;
      while (end < all.size() && all[end] >= 0x20 && all[end] < 0x40) ++end;
      ASSERT_LT(end, all.size());
      EXPECT_EQ(std::string(c.absent).find(all[end]), std::string::npos)
          << "sent CSI ..." << all[end];
    }
  }
}

TEST(FrameEncoder, ACursorThatCannotBePutBackIsShownAndHiddenButNeverShaped) {
  FrameEncoder encoder(TerminalProfile::XtermLike(ColourMode::k256), kUtf8);
  encoder.SetShapesCursor(false);
  std::string out;
  encoder.Encode(Blank(), out);
  Frame block = Blank();
  block.cursorShape = 0x0007;
  Frame hidden = Blank();
  hidden.cursorShape = 0xFFFF;
  for (const Frame& frame : {block, hidden, block}) encoder.Encode(frame, out);
  EXPECT_EQ(out.find(" q"), std::string::npos);
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 6), "\x1b[?25h");
  EXPECT_FALSE(encoder.ChangedCursorShape());
  // Shaping allowed later (the style was reported): the shape in force is
  // sent with the next frame, even an unchanged one.
  encoder.SetShapesCursor(true);
  out.clear();
  encoder.Encode(block, out);
  EXPECT_EQ(out, "\x1b[1 q");
  EXPECT_TRUE(encoder.ChangedCursorShape());
}

TEST(FrameEncoder, CursorStyles) {
  struct Case {
    uint16_t shape;
    uint8_t column, row;
    CursorStyle style;
  };
  const Case cases[] = {
      {0x0607, 0, 0, CursorStyle::kUnderline}, {0x0D0E, 5, 5, CursorStyle::kUnderline},
      {0x0007, 0, 0, CursorStyle::kBlock},     {0x000F, 0, 0, CursorStyle::kBlock},
      {0x0407, 0, 0, CursorStyle::kBlock},     {0xFFFF, 0, 0, CursorStyle::kHidden},
      {0x2000, 0, 0, CursorStyle::kHidden},    {0x3F1F, 0, 0, CursorStyle::kHidden},
      {0x0607, 80, 0, CursorStyle::kHidden},   {0x0607, 0, 25, CursorStyle::kHidden},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CursorStyleFor(c.shape, c.column, c.row), c.style) << std::hex << c.shape;
  }
}

TEST(FrameEncoder, GlyphTableForAnotherCharacterSetFallsBackToLookAlikes) {
  // A character set with only ASCII and Latin-1 (one byte each).
  const GlyphTable latin1 = GlyphTable::ForCharacterSet([](char32_t cp, char* out) -> size_t {
    // The callback returns the number of bytes it wrote; 0 says that the set has no such
    // character, and the table must then find a substitute.
    if (cp < 0x100) {
      out[0] = static_cast<char>(cp);
      return 1;
    }
    return 0;
  });
  struct Case {
    uint8_t byte;
    const char* shown;
  };
  // Where Latin-1 has the character its own code is used, so 0x89 turns into 0xEB. Double lines
  // become +, - and |, the full block and the shade become #, the left arrow of 0x1B becomes <,
  // and the smiley, which has no look-alike, becomes a question mark.
  const Case cases[] = {{'A', "A"},  {0x89, "\xeb"}, {0xC9, "+"}, {0xCD, "-"},
                        {0xBA, "|"}, {0xDB, "#"},    {0xB0, "#"}, {0xFF, "\xa0"},
                        {0x00, " "}, {0xFA, "\xb7"}, {0x1B, "<"}, {0x01, "?"}};
  for (const Case& c : cases) EXPECT_STREQ(latin1.glyphs[c.byte].data(), c.shown) << int(c.byte);
  for (unsigned byte = 0; byte < 256; ++byte) {
    for (const char* p = latin1.glyphs[byte].data(); *p; ++p) {
      // Plain char may be signed; without the cast 0xEB would be negative and count as less than
      // 0x20.
      const auto b = static_cast<uint8_t>(*p);
      // C0 bytes, DEL and the C1 range 0x80 to 0x9F would act as commands on the terminal instead
      // of showing a glyph.
      EXPECT_FALSE(b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0)) << byte;
    }
  }
}

// A terminal emulator reads the encoder's output; after every frame it must
// show exactly that frame.
using test::VtermScreen;

// Reads the rgb member without looking at the colour's type. That holds for direct colours, which
// is why the random test encodes in kTrueColour.
uint32_t Rgb(const VTermColor& c) {
  return (uint32_t{c.rgb.red} << 16) | (uint32_t{c.rgb.green} << 8) | c.rgb.blue;
}

TEST(FrameEncoder, BlankRunsAreErasedWhenTheTerminalErasesWithTheBackground) {
  Frame second = Blank();
  for (unsigned column = 40; column < 80; ++column) second.At(column, 3).background = 0x0000AA;
  for (unsigned column = 10; column < 30; ++column) second.At(column, 5).background = 0xAA0000;
  FrameEncoder encoder = ErasingEncoder();
  EXPECT_EQ(test::SecondFrameBytes(encoder, Blank(), second),
            "\x1b[4;41H\x1b[48;2;0;0;170m\x1b[K"
            "\x1b[6;11H\x1b[48;2;170;0;0m\x1b[20X\x1b[1;1H");
  // Without bce the same cells are written out.
  EXPECT_EQ(Delta(Blank(), second).find("\x1b[K"), std::string::npos);
}

TEST(FrameEncoder, FirstFrameClearsInTheBackgroundOfMostBlanksWhenTheTerminalErasesWithIt) {
  Frame frame = Blank();
  for (CellLook& cell : frame.cells) cell.background = 0x0000AA;
  frame.At(5, 5).character = 'A';
  for (unsigned column = 0; column < 3; ++column) frame.At(column, 9).background = 0;
  FrameEncoder encoder = ErasingEncoder();
  std::string out;
  encoder.Encode(frame, out);
  EXPECT_EQ(out,
            "\x1b[?25l\x1b[0m\x1b[25;38;2;170;170;170;48;2;0;0;170m\x1b[H\x1b[2J"
            "\x1b[6;6HA\x1b[10;1H\x1b[48;2;0;0;0m   \x1b[1;1H\x1b[3 q\x1b[?25h");
}

// The random sequence's changes to a frame, in its few colours: cells of
// any look (a few, a row's worth, or most of them), rows whose content
// glides a few cells left or right, runs of blanks in one look, and the
// cursor anywhere.
class RandomChanges {
 public:
  void Apply(Frame& frame, int step) {
    ChangeCells(frame, std::uniform_int_distribution<int>(0, step % 3 == 0 ? 2000 : 90)(random_));
    for (int glide = 0; glide < 3; ++glide) Glide(frame, glide == 0);
    for (int run = 0; run < 4; ++run) BlankRun(frame);
    frame.cursorColumn = static_cast<uint8_t>(random_() % 80);
    frame.cursorRow = static_cast<uint8_t>(random_() % 25);
  }

 private:
  uint32_t Colour() { return kColours[random_() % 6]; }

  void ChangeCells(Frame& frame, int changes) {
    for (int i = 0; i < changes; ++i) {
      CellLook& cell = frame.cells[random_() % frame.cells.size()];
      cell.character = static_cast<uint8_t>(random_());
      cell.foreground = Colour();
      cell.background = Colour();
      cell.blink = random_() % 7 == 0;
    }
  }

  // From some column to the row's end, or a stretch of it (as a moving
  // line does) with the rest of the row in place.
  void Glide(Frame& frame, bool toTheEnd) {
    const unsigned row = random_() % kScreenRows;
    const unsigned from = random_() % 60;
    const unsigned to =
        toTheEnd ? kScreenColumns
                 : std::min<unsigned>(80, static_cast<unsigned>(from + 10 + random_() % 30));
    const unsigned distance = 1 + random_() % 8;
    CellLook* cells = &frame.At(0, row);
    if (random_() % 2 == 0) {
      for (unsigned c = to - 1; c >= from + distance; --c) cells[c] = cells[c - distance];
    } else {
      for (unsigned c = from; c + distance < to; ++c) cells[c] = cells[c + distance];
    }
  }

  // Some to the end of their row.
  void BlankRun(Frame& frame) {
    const unsigned row = random_() % kScreenRows;
    const unsigned start = random_() % kScreenColumns;
    const unsigned end =
        random_() % 2 ? kScreenColumns : start + random_() % (kScreenColumns - start);
    const bool blink = random_() % 7 == 0;
    const uint32_t foreground = Colour();
    const CellLook blank{' ', blink, foreground, Colour()};
    for (unsigned column = start; column < end; ++column) frame.At(column, row) = blank;
  }

  static constexpr uint32_t kColours[] = {0x000000, 0x0000AA, 0xAA5500,
                                          0xFFFF55, 0xFFFFFF, 0x123456};
  std::mt19937 random_{1234};
};

// Never a raw control byte: every C0 byte is the ESC of a sequence.
void ExpectOnlySequences(const std::string& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<uint8_t>(out[i]);
    if (b < 0x20 || b == 0x7F) {
      ASSERT_EQ(b, 0x1B) << "at " << i;
      ASSERT_LT(i + 1, out.size());
      ASSERT_EQ(out[i + 1], '[');
    }
  }
}

// The terminal's cells in its window are the frame's: an erased cell
// (which holds no character) as a blank, and a blank with no foreground
// and no blink of its own.
void ExpectTheTerminalShows(const VtermScreen& terminal, const Frame& frame, unsigned columns,
                            unsigned rows) {
  for (unsigned row = 0; row < rows; ++row) {
    for (unsigned column = 0; column < columns; ++column) {
      const CellLook& want = frame.At(column, row);
      const VTermScreenCell got = terminal.Cell(column, row);
      const uint32_t shown = got.chars[0] == 0 ? U' ' : got.chars[0];
      ASSERT_EQ(shown, Cp437ToUnicode(want.character)) << "cell " << column << "," << row;
      const bool blank = want.character == 0x00 || want.character == ' ' || want.character == 0xFF;
      if (!blank) {
        ASSERT_EQ(Rgb(got.fg), want.foreground) << "cell " << column << "," << row;
        ASSERT_EQ(got.attrs.blink != 0, want.blink) << "cell " << column << "," << row;
      }
      ASSERT_EQ(Rgb(got.bg), want.background) << "cell " << column << "," << row;
    }
  }
}

TEST(FrameEncoder, TerminalShowsEveryFrameOfARandomSequence) {
  // In a window of the screen's size, and in smaller ones that show the
  // screen's top-left corner (the encoder sends only what they show).
  struct Window {
    unsigned columns, rows;
  };
  // Each with and without the short cursor moves (which also let a row's
  // cells go out of order).
  struct Terminal {
    bool erases, shortMoves;
  };
  for (const Window window : {Window{80, 25}, Window{80, 24}, Window{57, 19}})
    for (const auto [erases, shortMoves] : {Terminal{false, false}, Terminal{true, false},
                                            Terminal{false, true}, Terminal{true, true}}) {
      SCOPED_TRACE(std::string(erases ? "erasing blank runs" : "writing every cell") +
                   (shortMoves ? ", short moves" : "") + " in " + std::to_string(window.columns) +
                   "x" + std::to_string(window.rows));
      TerminalProfile profile = TerminalProfile::XtermLike(ColourMode::kTrueColour);
      profile.erasesWithBackground = erases;
      profile.shortMoves = shortMoves;
      FrameEncoder encoder(profile, kUtf8);
      encoder.SetVisibleArea(window.columns, window.rows);
      encoder.SetWrapsAfterLastColumn(true);
      VtermScreen terminal(window.columns, window.rows);
      RandomChanges changes;
      Frame frame = Blank();
      for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        changes.Apply(frame, step);
        std::string out;
        encoder.Encode(frame, out);
        ASSERT_NO_FATAL_FAILURE(ExpectOnlySequences(out));
        terminal.Feed(out);
        ASSERT_NO_FATAL_FAILURE(
            ExpectTheTerminalShows(terminal, frame, window.columns, window.rows));
        if (frame.cursorColumn < window.columns && frame.cursorRow < window.rows) {
          EXPECT_EQ(terminal.Cursor().col, frame.cursorColumn);
          EXPECT_EQ(terminal.Cursor().row, frame.cursorRow);
        } else {
          EXPECT_EQ(out.rfind("\x1b[?25h"), std::string::npos) << "a cursor out of sight is hidden";
        }
      }
    }
}

// A renderer tells the encoder which rows changed since the frame before;
// told only those it must send the same bytes as when told every row, in
// every way of speaking, through frames that change nothing, frames that
// change only what a blank does not show, and a start again.
TEST(FrameEncoder, RowsToldUnchangedAreLeftOutWithTheSameBytes) {
  struct Setting {
    const char* what;
    bool ansiBbs, erases, shortMoves;
    unsigned columns, rows;
  };
  const Setting settings[] = {{"writing every cell", false, false, false, 80, 25},
                              {"erasing blank runs", false, true, false, 80, 25},
                              {"with the short moves", false, true, true, 80, 25},
                              {"short moves, every cell", false, false, true, 80, 25},
                              {"in a smaller window", false, true, false, 57, 19},
                              {"in ANSI-BBS", true, true, false, 80, 25}};
  const GlyphTable cp437 = GlyphTable::Cp437();
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.what);
    std::mt19937 random(99);
    const uint32_t colours[] = {0x000000, 0x0000AA, 0xAA5500, 0xFFFF55, 0xFFFFFF};
    TerminalProfile profile = setting.ansiBbs ? TerminalProfile::AnsiBbs()
                                              : TerminalProfile::XtermLike(ColourMode::kTrueColour);
    profile.erasesWithBackground = setting.erases;
    profile.shortMoves = setting.shortMoves;
    FrameEncoder told(profile, setting.ansiBbs ? cp437 : kUtf8);
    FrameEncoder every(profile, setting.ansiBbs ? cp437 : kUtf8);
    for (FrameEncoder* encoder : {&told, &every}) {
      encoder->SetWrapsAfterLastColumn(true);
      encoder->SetVisibleArea(setting.columns, setting.rows);
    }
    Frame frame;
    for (int step = 0; step < 300; ++step) {
      uint32_t changed = 0;
      const int rowsChanged = static_cast<int>(random() % 4);
      for (int i = 0; i < rowsChanged; ++i) {
        const unsigned row = random() % kScreenRows;
        changed |= 1u << row;
        const int cells = 1 + static_cast<int>(random() % 20);
        for (int c = 0; c < cells; ++c) {
          CellLook& cell = frame.At(random() % kScreenColumns, row);
          if (random() % 4 == 0) {
            cell.foreground = colours[random() % 5];  // unseen on a blank
          } else {
            cell.character = random() % 3 == 0 ? ' ' : static_cast<uint8_t>('A' + random() % 26);
            cell.foreground = colours[random() % 5];
            cell.background = colours[random() % 5];
            cell.blink = random() % 9 == 0;
          }
        }
      }
      if (random() % 5 == 0) {
        frame.cursorColumn = static_cast<uint8_t>(random() % 80);
        frame.cursorRow = static_cast<uint8_t>(random() % 25);
      }
      if (step % 97 == 50) {
        told.Invalidate();
        every.Invalidate();
      }
      std::string toldBytes, everyBytes;
      told.Encode(frame, toldBytes, changed);
      every.Encode(frame, everyBytes);
      ASSERT_EQ(toldBytes, everyBytes) << "step " << step;
    }
  }
}

}  // namespace
}  // namespace velko
