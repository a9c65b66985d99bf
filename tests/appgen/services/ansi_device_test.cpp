// The device beyond single sequences: scrolling and clearing whole areas,
// the bell, the streams, sharing the console's state, and the adapter check
// with its retrace-timed stores.
#include "appgen/services/ansi_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/appgen/services/device_rig.h"

namespace velko {
namespace {

// Builds a cell in the form the machine reads it back: attribute in the high byte, character in
// the low byte. CellOf('R', 0x1C) is 0x1C52.
uint16_t CellOf(uint8_t character, uint8_t attribute) {
  return static_cast<uint16_t>(attribute << 8 | character);
}

// Marks every cell with its own character so that a scroll shows where each
// row went: row r holds 'A' + r % 26 in attribute 0x07.
void MarkRows(Rig& rig) {
  // Only the character bytes are written, so attributes stay as the rig left them: 0x07, but 0x1E
  // in the top-left cell. The rig took its snapshot before this, so rig.before still shows dots
  // and a test that compares against the marked screen must take a new one.
  for (uint8_t row = 0; row < rig.machine.Rows(); ++row) {
    for (uint8_t column = 0; column < 80; ++column) {
      rig.machine.Memory()[0xB8000 + (row * 80 + column) * 2] =
          static_cast<uint8_t>('A' + row % 26);
    }
  }
}

TEST(AnsiScroll, AFullBottomRowScrollsOnceAsTheLastCellIsWritten) {
  Rig rig;
  MarkRows(rig);
  rig.console->SetScreenCursor(CellPosition{0, 24});
  rig.console->SetTextAttr(0x1F);
  rig.Write(std::string(79, 'x'));
  EXPECT_EQ(rig.machine.Character(0, 0), 'A') << "no scroll before the last cell";
  rig.Write("y");
  EXPECT_EQ(rig.Cursor(), (CellPosition{0, 24}));
  for (uint8_t row = 0; row < 23; ++row) {
    EXPECT_EQ(rig.machine.Cell(40, row), CellOf(static_cast<uint8_t>('B' + row), 0x07));
  }
  EXPECT_EQ(rig.machine.Cell(0, 23), CellOf('x', 0x1F));
  EXPECT_EQ(rig.machine.Cell(79, 23), CellOf('y', 0x1F));
  for (uint8_t column = 0; column < 80; ++column) {
    EXPECT_EQ(rig.machine.Cell(column, 24), CellOf(' ', 0x1F));
  }
}

TEST(AnsiScroll, LineFeedOnTheBottomRowScrollsAndKeepsTheColumn) {
  Rig rig;
  MarkRows(rig);
  rig.console->SetScreenCursor(CellPosition{7, 24});
  rig.console->SetTextAttr(0x4E);
  rig.Write("\n");
  EXPECT_EQ(rig.Cursor(), (CellPosition{7, 24}));
  EXPECT_EQ(rig.machine.Character(7, 0), 'B');
  EXPECT_EQ(rig.machine.Character(7, 23), 'Y');
  for (uint8_t column = 0; column < 80; ++column) {
    EXPECT_EQ(rig.machine.Cell(column, 24), CellOf(' ', 0x4E));
  }
}

TEST(AnsiScroll, OnlyTheWindowMoves) {
  Rig rig;
  MarkRows(rig);
  const std::vector<uint16_t> marked = rig.Snapshot();
  rig.console->SetWindow(CellPosition{10, 5}, CellPosition{29, 14});
  rig.console->SetScreenCursor(CellPosition{29, 14});
  rig.console->SetTextAttr(0x30);
  rig.Write("z");  // the window's bottom-right cell
  EXPECT_EQ(rig.Cursor(), (CellPosition{10, 14}));
  for (uint8_t row = 0; row < 25; ++row) {
    for (uint8_t column = 0; column < 80; ++column) {
      const bool inside = column >= 10 && column <= 29 && row >= 5 && row <= 14;
      uint16_t expected = marked[row * 80 + column];
      if (inside && row < 14) expected = marked[(row + 1) * 80 + column];
      if (inside && row == 13 && column == 29) expected = CellOf('z', 0x30);
      if (inside && row == 14) expected = CellOf(' ', 0x30);
      ASSERT_EQ(rig.machine.Cell(column, row), expected) << column << "," << row;
    }
  }
}

TEST(AnsiScroll, AOneRowWindowIsCleared) {
  Rig rig;
  MarkRows(rig);
  rig.console->SetWindow(CellPosition{0, 3}, CellPosition{79, 3});
  rig.console->SetScreenCursor(CellPosition{5, 3});
  rig.Write("\n");
  EXPECT_EQ(rig.Cursor(), (CellPosition{5, 3}));
  EXPECT_EQ(rig.machine.RowBytes(3), std::string(80, ' '));
  EXPECT_EQ(rig.machine.Character(0, 2), 'C');
  EXPECT_EQ(rig.machine.Character(0, 4), 'E');
}

TEST(AnsiErase, TwoJAndFormFeedClearTheWindowAndHome) {
  for (const char* bytes : {"\x1B[2J", "\f"}) {
    Rig rig;
    rig.console->SetWindow(CellPosition{10, 5}, CellPosition{29, 14});
    rig.console->SetScreenCursor(CellPosition{20, 9});
    rig.console->SetTextAttr(0x5A);
    rig.Write(bytes);
    EXPECT_EQ(rig.Cursor(), (CellPosition{10, 5}));
    for (uint8_t row = 0; row < 25; ++row) {
      for (uint8_t column = 0; column < 80; ++column) {
        const bool inside = column >= 10 && column <= 29 && row >= 5 && row <= 14;
        ASSERT_EQ(rig.machine.Cell(column, row),
                  inside ? CellOf(' ', 0x5A) : rig.before[row * 80 + column])
            << column << "," << row;
      }
    }
  }
}

TEST(AnsiBell, SoundsFourHundredFortyHertzForATenthOfASecond) {
  Rig rig;
  rig.console->SetScreenCursor(CellPosition{5, 5});
  const uint64_t start = rig.machine.Now();
  rig.Write("\a");
  const auto& tones = rig.machine.ToneLog();
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_TRUE(tones[0].sounding);
  EXPECT_EQ(tones[0].divisor, 1193181 / 440);
  EXPECT_FALSE(tones[1].sounding);
  EXPECT_EQ(tones[1].atMicroseconds - tones[0].atMicroseconds, 100000u);
  EXPECT_EQ(rig.machine.Now() - start, 100000u);
  EXPECT_EQ(rig.Cursor(), (CellPosition{5, 5}));
  EXPECT_EQ(rig.Snapshot(), rig.before);
}

TEST(AnsiSharedState, DrawsWithTheConsoleColourCursorAndWindow) {
  Rig rig;
  rig.console->GotoXY(3, 2);
  rig.console->SetTextAttr(0x07);
  rig.console->SetForeground(12);
  rig.console->SetBackground(1);
  rig.Write("R");
  EXPECT_EQ(rig.machine.Cell(2, 1), CellOf('R', 0x1C));
  rig.Write("\x1B[32m");
  EXPECT_EQ(rig.console->TextAttr(), 0x1A) << "the device changes the console's TextAttr";
  EXPECT_EQ(rig.console->WindowCursorColumn(), 4);
  rig.console->SetForeground(14);
  rig.device->AnsiOutput().Write(uint8_t{'S'});
  EXPECT_EQ(rig.machine.Cell(3, 1), CellOf('S', 0x1E));
}

// Before the start nothing written is drawn; after it, a character written
// to the output is on the screen when the write returns, the input yields
// the end at once and draws nothing, and an output opened for appending
// draws as one opened for output.
TEST(AnsiStreams, TheStartOpensAnOutputThatDrawsAndAnInputThatEndsAtOnce) {
  HeadlessMachine machine;
  Runtime runtime(machine);
  Console console(machine, runtime);
  console.SetTextAttr(0x1F);
  AnsiDevice device(console);
  const uint16_t blank = machine.Cell(0, 0);
  device.AnsiOutput().Write(uint8_t{'a'});
  EXPECT_EQ(machine.Cell(0, 0), blank) << "written before the start";

  device.StartAnsiDevice();
  device.AnsiOutput().Write(uint8_t{'b'});
  EXPECT_EQ(machine.Cell(0, 0), CellOf('b', 0x1F));
  uint8_t ch = 0;
  EXPECT_FALSE(device.AnsiInput().Read(ch)) << "input ends at once";
  device.AnsiInput().Write(uint8_t{'c'});
  EXPECT_TRUE(device.AnsiInput().Flush());
  EXPECT_EQ(machine.Cell(1, 0), blank) << "the input draws nothing";

  EXPECT_TRUE(device.AnsiOutput().Open(OpenMode::kAppend));
  device.AnsiOutput().Write(std::string_view("de"));
  EXPECT_EQ(machine.Cell(1, 0), CellOf('d', 0x1F));
  EXPECT_EQ(machine.Cell(2, 0), CellOf('e', 0x1F));
}

TEST(AnsiStreams, ALongWriteIsInterpretedInFullBeforeItReturns) {
  Rig rig;
  std::string text;
  // The sequence put in below takes indexes 126 to 130, so 295 of the 300 characters are drawn,
  // and those after it land five cells before their index.
  for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
  // A sequence across the 128-byte boundary.
  text.replace(126, 5, "\x1B[31m");
  rig.console->SetTextAttr(0x07);
  rig.Write(text);
  EXPECT_EQ(rig.device->AnsiOutput().FillCount(), 0);
  EXPECT_EQ(rig.Cursor(), (CellPosition{295 % 80, 295 / 80}));
  // Index 125 is the last before the sequence and lands on cell 125, (45, 1). Index 131 is the
  // first after it and lands on cell 126, (46, 1), already red.
  EXPECT_EQ(rig.machine.Cell(45, 1), CellOf('a' + 125 % 26, 0x07));
  EXPECT_EQ(rig.machine.Cell(126 % 80, 1), CellOf('a' + 131 % 26, 0x04));
  EXPECT_EQ(rig.machine.Cell(294 % 80, 3), CellOf('a' + 299 % 26, 0x04));
}

TEST(AnsiStreams, AClosedStreamTakesNoWrites) {
  Rig rig;
  rig.device->AnsiOutput().Close();
  rig.Write("abc");
  EXPECT_EQ(rig.Snapshot(), rig.before);
  rig.device->AnsiOutput().Open(OpenMode::kOutput);
  rig.Write("abc");
  // 'c' in column 2 also shows that the refused write did not move the cursor.
  EXPECT_EQ(rig.machine.Character(2, 0), 'c');
}

TEST(AnsiState, SurvivesBetweenWrites) {
  Rig rig;
  rig.Write("\x1B[1");
  EXPECT_TRUE(rig.device->InSequence());
  EXPECT_EQ(rig.device->ParamText(), PascalString("1"));
  rig.Write(";3");
  EXPECT_EQ(rig.device->ParamText(), PascalString("1;3"));
  rig.Write("4m");
  EXPECT_FALSE(rig.device->InSequence());
  EXPECT_EQ(rig.device->LastChar(), 'm');
  // The test sets no TextAttr, so the console's starting 0x1E counts: 1 keeps it bright, 34 turns
  // the low three bits into 1, and background 1 stays.
  EXPECT_EQ(rig.console->TextAttr(), 0x19);
  rig.console->GotoXY(9, 4);
  rig.Write("\x1B[s");
  EXPECT_EQ(rig.device->SavedColumn(), 9);
  EXPECT_EQ(rig.device->SavedRow(), 4);
}

// An adapter without an EGA or VGA BIOS: the information service leaves the
// preset reply as it was.
class CgaMachine : public HeadlessMachine {
 public:
  uint8_t QueryEgaInformation(uint8_t presetBl) override { return presetBl; }
};

// The same bytes, written whole and one per write, left the same screen,
// cursor, colour and interpreter state.
void ExpectSameState(const Rig& whole, const Rig& byByte) {
  EXPECT_EQ(whole.Snapshot(), byByte.Snapshot());
  EXPECT_EQ(whole.Cursor(), byByte.Cursor());
  EXPECT_EQ(whole.console->TextAttr(), byByte.console->TextAttr());
  EXPECT_EQ(whole.device->ParamText().View(), byByte.device->ParamText().View());
  EXPECT_EQ(whole.device->LastChar(), byByte.device->LastChar());
  EXPECT_EQ(whole.device->InSequence(), byByte.device->InSequence());
  EXPECT_EQ(whole.device->SavedColumn(), byByte.device->SavedColumn());
  EXPECT_EQ(whole.device->SavedRow(), byByte.device->SavedRow());
}

// A sequence that lies whole in one write is read at once, its first fields
// while it is scanned; fed one byte per write, every byte takes the
// interpreter's byte-by-byte road. Both must leave the same screen, cursor,
// colour and interpreter state, whatever the fields look like.
TEST(AnsiWholeSequences, LeaveWhatTheyLeaveOneBytePerWrite) {
  const char* const streams[] = {
      "\x1B[1;31;44mA\x1B[0;;5mB\x1B[;m",                      // SGR: several fields, empty ones
      "\x1B[7;8;30;41;1;0;2;5;6m*\x1B[99;255;256m*",           // more fields than are read early
      "\x1B[1;m\x1B[;;;37m-",                                  // trailing and leading separators
      "\x1B[0000000031mx\x1B[2147483647;32mx",                 // fields too long to read early
      "\x1B[2147483648;44mx\x1B[4294967327mx",                 // ... and ones that overflow
      "\x1B[5;10Hp\x1B[7Hq\x1B[;3Hr\x1B[3;4;6;5H\x1B[3;4;5H",  // positions, extra fields kept
      "\x1B[3;9Fp\x1B[0;0Hq\x1B[26;81Hr\x1B[-1H",              // out of the window; '-' abandons
      "\x1B[3A\x1B[2;7Bx\x1B[300C\x1B[257Dy\x1B[;4A",          // moves, counts taken mod 256
      "\x1B[12;3s\x1B[9;9H\x1B[4;5uz\x1B[7;1K",                // text the sequence does not read
      "\x1B[2;1J\x1B[1Jx\x1B[3;4",                             // ends in a sequence
      "\x1B\x1B[31mx\x1B[\x1B[32my\x1B[3;Xz",                  // ESC twice, abandoned sequences
  };
  // The parameter text shows only at the end: each stream ends in what it tests.
  for (const char* stream : streams) {
    Rig whole;
    Rig byByte;
    for (Rig* rig : {&whole, &byByte}) {
      rig->console->SetScreenCursor(CellPosition{40, 12});
      rig->console->SetTextAttr(0x1E);
    }
    whole.Write(stream);
    for (const char* p = stream; *p != '\0'; ++p) {
      byByte.device->AnsiOutput().Write(static_cast<uint8_t>(*p));
    }
    SCOPED_TRACE(stream);
    ExpectSameState(whole, byByte);
  }
}

// A write longer than the stream's buffer lets the transfer read a sequence
// that the buffer's end cuts on into the bytes that follow. Whatever falls
// across the end (ESC, '[', a field, a ';', the final byte, a sequence
// longer than the look-ahead, an abandoned one), the write must leave what
// the same bytes leave one per write.
TEST(AnsiWholeSequences, CutByTheBuffersEndLeaveWhatTheyLeaveOneBytePerWrite) {
  const std::string sequences[] = {
      "\x1B[1;31;44m",
      "\x1B[12;34H",
      "\x1B[7A",
      "\x1B[0m",
      "\x1B[5;10Hp\x1B[3;4;6;5H",
      "\x1B[2;1J\x1B[1Jx",
      "\x1B\x1B[31mx\x1B[\x1B[32my\x1B[3;Xz",
      "\x1B[" + std::string(40, '1') + ";32m",  // longer than the look-ahead
      "\x1B[3;4",                               // abandoned by the text after it
  };
  constexpr size_t kBuffer = AnsiStream::kBufferSize;
  for (const std::string& sequence : sequences) {
    // The sequence starts anywhere from well before the buffer's end to
    // just after it, so that each of its bytes comes last in the buffer.
    for (size_t lead = kBuffer - sequence.size() - 2; lead <= kBuffer + 1; ++lead) {
      std::string stream(lead, 'a');
      for (size_t i = 0; i < lead; i += 9) stream[i] = static_cast<char>('b' + i % 20);
      stream += sequence + "tail\x1B[2;3mz";
      Rig whole;
      Rig byByte;
      whole.Write(stream);
      for (char ch : stream) byByte.device->AnsiOutput().Write(static_cast<uint8_t>(ch));
      SCOPED_TRACE(testing::Message() << "lead " << lead << ", sequence " << sequence.substr(1));
      ExpectSameState(whole, byByte);
      EXPECT_EQ(whole.device->AnsiOutput().FillCount(), 0);
    }
  }
}

// Whether the console avoids snow once the device has started, from the
// choice it had before.
bool SnowAvoidanceAfterStart(Machine& machine, bool before) {
  Runtime runtime(machine);
  Console console(machine, runtime);
  console.SetSnowAvoidance(before);
  AnsiDevice device(console);
  device.StartAnsiDevice();
  return console.SnowAvoidance();
}

TEST(AnsiSnow, DetectSnowReplacesTheConsolesChoice) {
  HeadlessMachine vga;
  EXPECT_FALSE(SnowAvoidanceAfterStart(vga, true)) << "an EGA or VGA answers: no snow";
  CgaMachine cga;
  EXPECT_TRUE(SnowAvoidanceAfterStart(cga, false)) << "no answer: a CGA, which snows";
  CgaMachine mono;
  mono.SetVideoMode(kMonochromeMode);
  EXPECT_FALSE(SnowAvoidanceAfterStart(mono, true)) << "mode 7 never asks the adapter";
}

// With snow avoidance on, every store (printed cells and scrolled ones)
// waits for the end of a retrace, masks interrupts, waits for the next
// retrace, stores, and unmasks; nothing else runs with interrupts masked.
TEST(AnsiSnow, EveryStoreWaitsForARetraceWithInterruptsMasked) {
  CgaMachine cga;
  Runtime runtime(cga);
  Console console(cga, runtime);
  AnsiDevice device(console);
  device.StartAnsiDevice();
  console.SetScreenCursor(CellPosition{78, 24});
  std::vector<BusEvent> events;
  cga.SetBusObserver([&](const BusEvent& e) { events.push_back(e); });
  device.AnsiOutput().Write(std::string_view("ab"));  // the second one scrolls
  bool masked = false;
  int stores = 0;
  bool sawRetrace = false;
  uint8_t lastStatus = 0;
  for (const BusEvent& e : events) {
    if (e.kind == BusEvent::Kind::kIn && e.address == io_port::kInputStatus) {
      lastStatus = static_cast<uint8_t>(e.value);
      if (masked && (lastStatus & input_status::kAnyRetrace) != 0) sawRetrace = true;
    }
    if (e.kind == BusEvent::Kind::kCli) {
      EXPECT_FALSE(masked);
      EXPECT_EQ(lastStatus & input_status::kDisplayRetrace, 0)
          << "masked only after a retrace has ended";
      masked = true;
      sawRetrace = false;
    }
    if (e.kind == BusEvent::Kind::kWriteWord && e.address >= 0xB8000 && e.address < 0xC0000) {
      EXPECT_TRUE(masked);
      EXPECT_TRUE(sawRetrace);
      ++stores;
    }
    if (e.kind == BusEvent::Kind::kSti) {
      EXPECT_TRUE(masked);
      masked = false;
    }
  }
  EXPECT_EQ(stores, 2 + 24 * 80 + 80);  // two cells, the scroll's copies and its blank row
  EXPECT_TRUE(cga.InterruptsEnabled());
}

}  // namespace
}  // namespace velko
