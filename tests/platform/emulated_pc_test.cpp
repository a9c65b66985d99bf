/*
 * Exercises the emulated PC through the interfaces a DOS program uses: ports, BIOS services and
 * data, segmented memory and the timer interrupt. Each test or table case starts a new
 * HeadlessMachine, so it begins from the state after the first mode set. Colours are followed from
 * the DAC through the attribute controller to RGB. Stores are checked twice, for the bytes they
 * leave in memory and for the text rows they mark for a renderer.
 */
#include "platform/pc/emulated_pc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/headless/headless_machine.h"

namespace velko {
namespace {

TEST(EmulatedPc, DacReadsAutoIncrementAcrossEntriesInRedGreenBlueOrder) {
  HeadlessMachine pc;
  pc.OutPort(io_port::kDacReadIndex, 6);
  // A braced list is evaluated from left to right, so the three reads are made in the order red,
  // green, blue. Reading the same port as function arguments would not guarantee that.
  const uint8_t brown[3] = {pc.InPort(io_port::kDacData), pc.InPort(io_port::kDacData),
                            pc.InPort(io_port::kDacData)};
  // No new index is written: after the third component of entry 6 the reads go on with entry 7.
  const uint8_t entry7[3] = {pc.InPort(io_port::kDacData), pc.InPort(io_port::kDacData),
                             pc.InPort(io_port::kDacData)};
  // Entry 6 is the EGA's 0x2A,0x2A,0x00; the brown of colour 6 comes from
  // register 20 through the attribute controller.
  EXPECT_EQ(brown[0], 0x2A);
  EXPECT_EQ(brown[1], 0x2A);
  EXPECT_EQ(brown[2], 0x00);
  EXPECT_EQ(entry7[0], 0x2A);
  EXPECT_EQ(entry7[1], 0x2A);
  EXPECT_EQ(entry7[2], 0x2A);
}

TEST(EmulatedPc, DacWritesMaskToSixBitsAndAutoIncrement) {
  HeadlessMachine pc;
  // Six values fill two entries from one index. The DAC keeps six bits of each, so 0xFF becomes
  // 0x3F and 0x40 becomes 0x00, and the fourth value lands in entry 64.
  pc.OutPort(io_port::kDacWriteIndex, 63);
  for (uint8_t v :
       {uint8_t{0xFF}, uint8_t{0x40}, uint8_t{0x01}, uint8_t{0x11}, uint8_t{0x22}, uint8_t{0x33}}) {
    pc.OutPort(io_port::kDacData, v);
  }
  EXPECT_EQ(pc.DacComponent(63, 0), 0x3F);
  EXPECT_EQ(pc.DacComponent(63, 1), 0x00);
  EXPECT_EQ(pc.DacComponent(63, 2), 0x01);
  EXPECT_EQ(pc.DacComponent(64, 0), 0x11);
  EXPECT_EQ(pc.DacComponent(64, 1), 0x22);
  EXPECT_EQ(pc.DacComponent(64, 2), 0x33);
}

TEST(EmulatedPc, DacStateAndWriteIndexReadBack) {
  HeadlessMachine pc;
  EXPECT_EQ(pc.InPort(io_port::kDacReadIndex), 0x00);  // after the mode set's writes
  // Reading this port back gives the DAC's state, not the index: 3 after a read index was set and
  // 0 after a write index.
  pc.OutPort(io_port::kDacReadIndex, 10);
  EXPECT_EQ(pc.InPort(io_port::kDacReadIndex), 0x03);
  pc.OutPort(io_port::kDacWriteIndex, 10);
  EXPECT_EQ(pc.InPort(io_port::kDacReadIndex), 0x00);
  for (int i = 0; i < 3; ++i) pc.OutPort(io_port::kDacData, 0);
  EXPECT_EQ(pc.InPort(io_port::kDacWriteIndex), 11);  // on to the next entry after blue
}

TEST(EmulatedPc, AttributeControllerTakesIndexThenValueUntilTheStatusIsRead) {
  HeadlessMachine pc;
  // Index and value share one port, and reading the status makes the next write an index. Without
  // it the result would depend on how many writes came before.
  pc.InPort(io_port::kInputStatus);
  pc.OutPort(io_port::kAttributeController, 6);
  pc.OutPort(io_port::kAttributeController, 7);  // colour 6 shows DAC entry 7
  EXPECT_EQ(pc.InPort(io_port::kAttributeControllerRead), 7);
  // DAC entry 7 holds 0x2A in each component, and 42 out of 63 scales to 170 out of 255, which is
  // 0xAA.
  EXPECT_EQ(pc.ColourRgb(6), 0xAAAAAAu);
  pc.OutPort(io_port::kAttributeController, 1);  // an index, after the value
  // Without this read, the 2 would be stored as the value of register 1, turning colour 1 green,
  // and the 0 would be taken as an index. Colour 1 staying blue and colour 2 turning black show
  // that the pair was read afresh.
  pc.InPort(io_port::kInputStatus);              // back to "index"
  pc.OutPort(io_port::kAttributeController, 2);
  pc.OutPort(io_port::kAttributeController, 0);
  EXPECT_EQ(pc.ColourRgb(1), 0x0000AAu);
  EXPECT_EQ(pc.ColourRgb(2), 0x000000u);
}

TEST(EmulatedPc, TextColoursAreTheVgaDefaults) {
  HeadlessMachine pc;
  const uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (uint8_t colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(pc.ColourRgb(colour), expected[colour]) << int(colour);
  }
  // Colours follow the DAC: dim entry 20 (colour 6) to black.
  pc.OutPort(io_port::kDacWriteIndex, 20);
  // Three writes cover the red, green and blue of one entry. Colour 6 is shown through entry 20 by
  // default, so blackening entry 6 instead would not change it.
  for (int i = 0; i < 3; ++i) pc.OutPort(io_port::kDacData, 0);
  EXPECT_EQ(pc.ColourRgb(6), 0x000000u);
}

TEST(EmulatedPc, RetraceStatusFlipsOnEveryReadSoWaitsEndAtOnce) {
  HeadlessMachine pc;
  // A program waits for retrace by polling this bit for one value and then the other. Since each
  // read flips it, either loop ends within two reads and no time has to pass.
  const uint8_t a = pc.InPort(io_port::kInputStatus) & 1;
  const uint8_t b = pc.InPort(io_port::kInputStatus) & 1;
  EXPECT_NE(a, b);
}

TEST(EmulatedPc, BiosDataAndCursorServicesStartInMode3) {
  HeadlessMachine pc;
  EXPECT_EQ(pc.ReadByte(segment::kBiosData, bios_data::kVideoMode), 3);
  EXPECT_EQ(pc.ReadWord(segment::kBiosData, bios_data::kColumns), 80);
  EXPECT_EQ(pc.ReadByte(segment::kBiosData, bios_data::kRowsMinusOne), 24);
  EXPECT_EQ(pc.GetCursorShape(), 0x0607);
  pc.SetCursorShape(0x2000);
  EXPECT_EQ(pc.GetCursorShape(), 0x2000);
  pc.SetCursorPosition(79, 24);
  EXPECT_EQ(pc.GetCursorPosition().column, 79);
  EXPECT_EQ(pc.GetCursorPosition().row, 24);
  EXPECT_NE(pc.QueryEgaInformation(0xFF), 0xFF);
}

TEST(EmulatedPc, MemoryIsAddressedBySegmentAndOffset) {
  HeadlessMachine pc;
  // B800:0002 and B000:8002 are both linear 0xB8002. The word is stored low byte first, so the
  // character 0x41 is found there and the attribute 0x1F one byte on.
  pc.WriteWord(0xB800, 0x0002, 0x1F41);
  EXPECT_EQ(pc.ReadByte(0xB000, 0x8002), 0x41);  // the same linear address
  EXPECT_EQ(pc.Cell(1, 0), 0x1F41);
  const uint8_t block[3] = {1, 2, 3};
  pc.CopyToMemory(0xB800, 0xFFFF, block, 3);  // the offset wraps inside the segment
  // The first byte goes to offset 0xFFFF and the second to offset 0 of the same segment, not to
  // linear 0xC8000.
  EXPECT_EQ(pc.Memory()[0xB8000 + 0xFFFF], 1);
  EXPECT_EQ(pc.Memory()[0xB8000], 2);
}

// The block moves against the same moves made one byte at a time, lowest
// address first, as rep movsw, rep stosw and a lodsb/stosw loop make them.
TEST(EmulatedPc, BlockMovesAreTheStringInstructionsInOneMove) {
  enum class Move { kCopy, kFill, kStoreCharacters };
  struct Case {
    const char* what;
    Move move;
    uint16_t destination;
    uint16_t source;  // or the value to fill with, or the characters' attribute
    uint16_t count;
  };
  // The upward copy moves 8 words to a place two words further on. Going from the lowest address,
  // it reads words it has just written, so the first two words repeat along the destination; a
  // copy that preserved the overlap would fail. Cases near 0xFFFF wrap to offset 0, and a count of
  // 0 must change nothing.
  const Case cases[] = {
      {"copy down, overlapping (a scroll)", Move::kCopy, 0x0000, 0x00A0, 24 * 80},
      {"copy up, overlapping: copied words are copied again", Move::kCopy, 0x0004, 0x0000, 8},
      {"copy to a block apart", Move::kCopy, 0x1000, 0x0010, 40},
      {"copy across the end of the segment", Move::kCopy, 0xFFFE, 0x0100, 3},
      {"copy of nothing", Move::kCopy, 0x0000, 0x0002, 0},
      {"fill", Move::kFill, 0x0140, 0x1E20, 80},
      {"fill across the end of the segment", Move::kFill, 0xFFFC, 0x0741, 4},
      {"characters in one attribute", Move::kStoreCharacters, 0x00A6, 0x4F, 26},
      {"characters across the end of the segment", Move::kStoreCharacters, 0xFFFC, 0x1E, 5},
      {"no characters", Move::kStoreCharacters, 0x0000, 0x07, 0},
  };
  const uint8_t characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (const Case& c : cases) {
    HeadlessMachine pc;
    HeadlessMachine expected;
    // Fills the segment of both machines with one pattern in which neighbouring bytes differ, so a
    // store that is off by a byte or a word shows up in the comparison.
    for (uint32_t i = 0; i < 0x10000; ++i) {
      pc.Memory()[0xB8000 + i] = expected.Memory()[0xB8000 + i] = static_cast<uint8_t>(i * 7 + 3);
    }
    for (uint32_t i = 0; i < uint32_t{c.count} * 2; ++i) {
      // The cast to 16 bits makes the offset wrap: from 0xFFFE, i = 2 gives 0x0000. The source
      // offset below wraps in the same way.
      const auto to = static_cast<uint16_t>(c.destination + i);
      uint8_t byte = 0;
      switch (c.move) {
        case Move::kCopy:
          // Reads from the memory being changed, not from a saved copy, so overlapping moves see
          // the bytes already stored.
          byte = expected.ReadByte(0xB800, static_cast<uint16_t>(c.source + i));
          break;
        case Move::kFill:
          // Words lie low byte first: a fill with 0x1E20 puts 0x20, the space, at even steps and
          // the attribute 0x1E at odd ones.
          byte = static_cast<uint8_t>(i % 2 == 0 ? c.source & 0xFF : c.source >> 8);
          break;
        case Move::kStoreCharacters:
          byte = i % 2 == 0 ? characters[i / 2] : static_cast<uint8_t>(c.source);
          break;
      }
      expected.Memory()[0xB8000 + to] = byte;
    }
    // Taken after the pattern is written, so a higher value afterwards can come only from the
    // block move itself.
    const uint64_t generation = pc.VideoGeneration();
    switch (c.move) {
      case Move::kCopy:
        pc.CopyWords(0xB800, c.destination, c.source, c.count);
        break;
      case Move::kFill:
        pc.FillWords(0xB800, c.destination, c.source, c.count);
        break;
      case Move::kStoreCharacters:
        pc.StoreCharacters(0xB800, c.destination, characters, c.count,
                           static_cast<uint8_t>(c.source));
        break;
    }
    // Compares the whole segment, so a byte written outside the destination fails the case as
    // well.
    EXPECT_EQ(std::memcmp(pc.Memory() + 0xB8000, expected.Memory() + 0xB8000, 0x10000), 0)
        << c.what;
    if (c.count > 0 && c.destination < 0x8000) {  // B800:8000 on is past video memory
      EXPECT_GT(pc.VideoGeneration(), generation) << c.what << ": not seen";
    }
  }
}

// A renderer looks again only at the rows a store marks: a store that
// reached a row without marking it would leave that row stale on the
// screen until something else happened to touch it.
TEST(EmulatedPc, EveryKindOfStoreMarksTheTextRowsItReaches) {
  // The rows as a list, first to last; the renderer keeps 32.
  auto rows = [](unsigned first, unsigned last) {
    std::vector<unsigned> list;
    for (unsigned row = first; row <= last; ++row) list.push_back(row);
    return list;
  };
  const std::vector<unsigned> none;
  // The expectation for stores whose reach is not worked out row by row, such as those that wrap
  // in their segment. Marking too many rows costs a redraw; marking too few leaves stale text.
  const std::vector<unsigned> every = rows(0, 31);
  constexpr uint16_t kText = segment::kColourText;
  constexpr uint16_t kRow = 160;  // bytes
  // As long as the longest copy in the table, 400 bytes.
  const uint8_t block[400] = {};
  struct Case {
    const char* what;
    // A plain function pointer, so the stores below may capture nothing. They can still use kText
    // and kRow because those are constants.
    void (*store)(HeadlessMachine& pc, const uint8_t* block);
    std::vector<unsigned> marked;
  };
  // A row is 160 bytes. A word at 639 has its low byte in row 3 and its high byte in row 4. The
  // copy at 880 fills 160 bytes up to 1039 and so crosses from row 5 into row 6, which starts at
  // 960. From segment 0xB7F0 the screen is 256 bytes away, so a copy of 256 bytes stops just short
  // of it, while one of 400 puts 144 bytes into row 0.
  const Case cases[] = {
      {"a character",
       [](HeadlessMachine& pc, const uint8_t*) { pc.WriteByte(kText, 3 * kRow, 'A'); }, rows(3, 3)},
      {"the last attribute of the screen",
       [](HeadlessMachine& pc, const uint8_t*) { pc.WriteByte(kText, 25 * kRow - 1, 0x1E); },
       rows(24, 24)},
      {"a word across the end of a row",
       [](HeadlessMachine& pc, const uint8_t*) { pc.WriteWord(kText, 4 * kRow - 1, 0x4141); },
       rows(3, 4)},
      {"the same buffer through another segment",
       [](HeadlessMachine& pc, const uint8_t*) {
         // Segment B000 at offset 0x8000 is the start of the colour buffer, so marking has to go
         // by the linear address and not by the segment used.
         pc.WriteWord(segment::kMonochromeText, 0x8000 + 7 * kRow, 0x0741);
       },
       rows(7, 7)},
      {"a copy from the program into two rows",
       [](HeadlessMachine& pc, const uint8_t* b) { pc.CopyToMemory(kText, 5 * kRow + 80, b, 160); },
       rows(5, 6)},
      {"a scroll up by one row",
       [](HeadlessMachine& pc, const uint8_t*) { pc.CopyWords(kText, 0, kRow, 24 * 80); },
       rows(0, 23)},
      {"a scroll down by one row, overlapping upwards",
       [](HeadlessMachine& pc, const uint8_t*) { pc.CopyWords(kText, 2 * kRow, kRow, 80); },
       rows(2, 2)},
      {"a move out of the screen into the monochrome buffer",
       [](HeadlessMachine& pc, const uint8_t*) {
         // The source is the displayed buffer and the destination is not. Rows are marked for what
         // is written, never for what is read.
         pc.CopyWords(segment::kMonochromeText, 0, 0x8000, 80);
       },
       none},
      {"a fill of a row",
       [](HeadlessMachine& pc, const uint8_t*) { pc.FillWords(kText, 9 * kRow, 0x1E20, 80); },
       rows(9, 9)},
      {"a fill of nothing",
       [](HeadlessMachine& pc, const uint8_t*) { pc.FillWords(kText, 0, 0x1E20, 0); }, none},
      {"characters in one attribute across the end of a row",
       [](HeadlessMachine& pc, const uint8_t* b) {
         // Starts at byte 630 and stores 20 bytes, up to 649, so it passes the row boundary at
         // 640.
         pc.StoreCharacters(kText, 3 * kRow + 150, b, 10, 0x1E);
       },
       rows(3, 4)},
      {"characters in one attribute that wrap at the end of their segment",
       [](HeadlessMachine& pc, const uint8_t* b) { pc.StoreCharacters(kText, 0xFFF8, b, 8, 0x1E); },
       every},
      {"rows below the 25th, for a taller screen",
       [](HeadlessMachine& pc, const uint8_t*) { pc.WriteByte(kText, 30 * kRow, 'x'); },
       rows(30, 30)},
      {"past the rows a renderer keeps",
       [](HeadlessMachine& pc, const uint8_t*) { pc.WriteByte(kText, 32 * kRow, 'x'); }, none},
      {"the monochrome buffer, not displayed in mode 3",
       [](HeadlessMachine& pc, const uint8_t*) {
         pc.WriteByte(segment::kMonochromeText, kRow, 'x');
       },
       none},
      {"ordinary memory",
       [](HeadlessMachine& pc, const uint8_t* b) { pc.CopyToMemory(0x1000, 0, b, 400); }, none},
      {"a copy that ends where the screen begins",
       [](HeadlessMachine& pc, const uint8_t* b) { pc.CopyToMemory(0xB7F0, 0, b, 256); }, none},
      {"a copy from below that runs into the screen",
       [](HeadlessMachine& pc, const uint8_t* b) { pc.CopyToMemory(0xB7F0, 0, b, 400); },
       rows(0, 0)},
      {"a word that wraps at the end of its segment",
       [](HeadlessMachine& pc, const uint8_t*) { pc.WriteWord(kText, 0xFFFF, 0x0741); }, every},
      {"a copy that wraps at the end of its segment",
       [](HeadlessMachine& pc, const uint8_t* b) { pc.CopyToMemory(kText, 0xFF00, b, 400); },
       every},
      {"a move that wraps at the end of its segment",
       [](HeadlessMachine& pc, const uint8_t*) { pc.CopyWords(kText, 0xFFF0, 0, 16); }, every},
      {"a fill that wraps at the end of its segment",
       [](HeadlessMachine& pc, const uint8_t*) { pc.FillWords(kText, 0xFFFC, 0x0720, 4); }, every},
      {"rows of 40 cells, as the BIOS keeps their length",
       [](HeadlessMachine& pc, const uint8_t*) {
         // At 40 columns a row is 80 bytes, so offset 240 is row 3; with 160 bytes it would be row
         // 1. Changing the column count by this store marks no row itself.
         pc.WriteWord(segment::kBiosData, bios_data::kColumns, 40);
         pc.WriteByte(kText, 3 * 80, 'x');
       },
       rows(3, 3)},
      {"mode 7 shows the monochrome buffer",
       [](HeadlessMachine& pc, const uint8_t*) {
         pc.SetVideoMode(kMonochromeMode);
         // The mode set has marked every row, so the marks are taken here to leave only those of
         // the two writes that follow. In mode 7 the colour buffer is the one not displayed, so
         // row 5 stays unmarked.
         pc.TakeChangedTextRows();
         pc.WriteByte(segment::kMonochromeText, 2 * kRow, 'x');
         pc.WriteByte(kText, 5 * kRow, 'x');
       },
       rows(2, 2)},
      {"a mode set", [](HeadlessMachine& pc, const uint8_t*) { pc.SetVideoMode(3); }, every},
      {"another row count", [](HeadlessMachine& pc, const uint8_t*) { pc.SetRows(50); }, every},
      {"raw access", [](HeadlessMachine& pc, const uint8_t*) { pc.Memory()[0xB8000] = 'x'; },
       every},
  };
  for (const Case& c : cases) {
    HeadlessMachine pc;
    // Taking the marks also clears them. The first call returns the rows marked by the machine's
    // start, the second shows that none remain, and so the mask read after the store belongs to
    // the store alone.
    EXPECT_EQ(pc.TakeChangedTextRows(), EmulatedPc::kEveryTextRow) << "at first";
    EXPECT_EQ(pc.TakeChangedTextRows(), 0u) << "taken";
    c.store(pc, block);
    const uint32_t mask = pc.TakeChangedTextRows();
    std::vector<unsigned> marked;
    for (unsigned row = 0; row < 32; ++row) {
      // Bit n of the mask stands for row n.
      if ((mask >> row) & 1u) marked.push_back(row);
    }
    EXPECT_EQ(marked, c.marked) << c.what;
  }
}

TEST(EmulatedPc, TimerInterruptChainsAndTicksTheBiosCount) {
  HeadlessMachine pc;
  struct Hook {
    HeadlessMachine* pc;
    InterruptHandler previous;
    int calls = 0;
    void Tick() {
      ++calls;
      // Passes the tick on to the handler found before. That one was fetched while the hook was
      // being built, before the vector was replaced; fetched afterwards, it would be the hook
      // itself, calling itself without end.
      previous();
    }
  } hook{&pc, pc.GetInterruptVector(kTimerInterrupt)};
  pc.SetInterruptVector(kTimerInterrupt, BindProcedure<&Hook::Tick>(hook));
  // 1,000,000 microseconds hold 18.2 ticks, and the unfinished one does not count.
  pc.Delay(1000000);  // one second: 18 ticks of 54.9 ms
  EXPECT_EQ(hook.calls, 18);
  uint32_t ticks = pc.ReadWord(segment::kBiosData, bios_data::kTickCount);
  EXPECT_EQ(ticks, 18u);
}

TEST(EmulatedPc, TimeOfDaySetsTheBiosTickCount) {
  HeadlessMachine pc;
  pc.SetTimeOfDay(3600);  // one o'clock: 65,543 ticks
  // The count is 32 bits wide in two words. 65,543 is 0x10007, so the low word alone would read 7
  // and the high word has to supply the 1.
  const uint32_t ticks = pc.ReadWord(segment::kBiosData, bios_data::kTickCount) |
                         uint32_t{pc.ReadWord(segment::kBiosData, bios_data::kTickCount + 2)} << 16;
  EXPECT_EQ(ticks, 65543u);
}

}  // namespace
}  // namespace velko
