/*
 * Checks how WriteAt puts a string into text video memory by recording the machine's bus traffic.
 * Record starts the recording and Stores filters out the word writes, one for each cell, with the
 * attribute in the high byte and the character in the low byte. The tests look at addresses, at
 * how many cells are written, and at the port reads and interrupt masking around each store.
 */
#include "appgen/toolkit/direct_screen_writer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/headless_machine.h"

namespace velko {
namespace {

class WriteAtTest : public ::testing::Test {
 protected:
  // Events pile up across calls, so a test that writes more than once clears them in between.
  void Record() {
    machine.SetBusObserver([this](const BusEvent& e) { events.push_back(e); });
  }
  std::vector<BusEvent> Stores() const {
    std::vector<BusEvent> stores;
    for (const BusEvent& e : events) {
      if (e.kind == BusEvent::Kind::kWriteWord) stores.push_back(e);
    }
    return stores;
  }
  HeadlessMachine machine;
  std::vector<BusEvent> events;
};

TEST_F(WriteAtTest, EmptyTextTouchesNothingAndReadsNoModeByte) {
  Record();
  WriteAt(machine, 3, 3, 0x1F, PascalString(""));
  EXPECT_TRUE(events.empty());
}

TEST_F(WriteAtTest, StoresLandAtTheSixteenBitOffset) {
  struct Case {
    uint8_t column, row;
    uint32_t firstAddress;
  };
  // The offset is (row * 80 + column) * 2: column 10 of row 2 gives 170 * 2 = 340, and column 79
  // of row 49 gives 3999 * 2 = 7998.
  const Case cases[] = {
      {0, 0, 0xB8000}, {0, 24, 0xB8000 + 3840}, {79, 49, 0xB8000 + 7998}, {10, 2, 0xB8000 + 340}};
  for (const Case& c : cases) {
    events.clear();
    Record();
    WriteAt(machine, c.column, c.row, 0x17, PascalString("Q"));
    ASSERT_EQ(Stores().size(), 1u);
    EXPECT_EQ(Stores()[0].address, c.firstAddress);
    EXPECT_EQ(Stores()[0].value, 0x1751);
  }
}

TEST_F(WriteAtTest, OnlyTheFirstEightyCharactersAreUsedAndTextWrapsLinearly) {
  std::string hundred(100, 'x');
  Record();
  WriteAt(machine, 0, 5, 0x07, PascalString(hundred));
  EXPECT_EQ(Stores().size(), 80u);
  events.clear();
  // Cells 75 to 79 take five characters, and the rest run on into the next row because the offset
  // simply keeps growing.
  WriteAt(machine, 75, 1, 0x4E, PascalString("0123456789"));
  EXPECT_EQ(machine.RowBytes(1).substr(75), "01234");
  EXPECT_EQ(machine.RowBytes(2).substr(0, 5), "56789");
  EXPECT_EQ(machine.Attribute(0, 2), 0x4E);
}

TEST_F(WriteAtTest, ControlBytesAreStoredAsCharacters) {
  WriteAt(machine, 0, 0, 0x07, PascalString("\x07\x0D\x0A\x1B"));
  EXPECT_EQ(machine.RowBytes(0).substr(0, 4), "\x07\x0D\x0A\x1B");
}

TEST_F(WriteAtTest, ColourStoresWaitForARetraceWithInterruptsMasked) {
  Record();
  WriteAt(machine, 0, 0, 0x07, PascalString("ab"));
  // For each cell: status reads, cli, status reads ending in a retrace,
  // the store, sti.
  std::vector<BusEvent::Kind> kinds;
  // Memory byte reads are left out, so that the neighbours of a store in this list are port reads
  // and interrupt masking.
  for (const BusEvent& e : events) {
    if (e.kind != BusEvent::Kind::kReadByte) kinds.push_back(e.kind);
  }
  int cells = 0;
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] != BusEvent::Kind::kWriteWord) continue;
    ++cells;
    ASSERT_GT(i, 1u);
    EXPECT_EQ(kinds[i - 1], BusEvent::Kind::kIn);
    ASSERT_LT(i + 1, kinds.size());
    EXPECT_EQ(kinds[i + 1], BusEvent::Kind::kSti);
    // Walks back from the store to the cli that opened its masked section; the port read just
    // before that cli shows that polling began with interrupts still enabled.
    size_t j = i;
    while (j > 0 && kinds[j] != BusEvent::Kind::kCli) --j;
    EXPECT_EQ(kinds[j], BusEvent::Kind::kCli);
    EXPECT_EQ(kinds[j - 1], BusEvent::Kind::kIn);
  }
  EXPECT_EQ(cells, 2);
  EXPECT_TRUE(machine.InterruptsEnabled());
}

TEST_F(WriteAtTest, MonochromeModeWritesSegmentB000WithoutWaiting) {
  machine.SetVideoMode(kMonochromeMode);
  Record();
  WriteAt(machine, 1, 0, 0x70, PascalString("mo"));
  ASSERT_EQ(Stores().size(), 2u);
  // Column 1 is byte offset 2.
  EXPECT_EQ(Stores()[0].address, 0xB0002u);
  for (const BusEvent& e : events) {
    EXPECT_NE(e.kind, BusEvent::Kind::kIn);
    EXPECT_NE(e.kind, BusEvent::Kind::kCli);
  }
}

}  // namespace
}  // namespace velko
