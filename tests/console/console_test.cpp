/*
 * Exercises Console on a HeadlessMachine: attributes, window and cursor, clearing, output with
 * wrapping and scrolling, key reading, the break, tones, delays and direct cell stores. Effects
 * are read back from the emulated video memory, speaker, clock and bus events, while some tests
 * prepare the video memory directly. Screen positions and windows are 0-based, whereas GotoXY
 * counts from 1 inside the window. Two tests run the same work in two ways, block against single
 * stores and whole text against single characters, and demand equal screens.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/headless_machine.h"

namespace velko {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  // Declaration order is construction order: the runtime needs the machine, and the console needs
  // both.
  HeadlessMachine machine;
  Runtime runtime{machine};
  Console console{machine, runtime};

  uint16_t CellAt(uint8_t column, uint8_t row) { return machine.Cell(column, row); }
};

TEST_F(ConsoleTest, StartTakesTheAttributeUnderTheCursorWithoutBlink) {
  // The console reads the attribute when it is constructed, so the cursor and the cell must be set
  // first. The fixture's console already exists by then, hence a second machine.
  HeadlessMachine pc;
  pc.SetCursorPosition(5, 3);
  // Each cell is a character byte followed by its attribute, so the + 1 picks the attribute. Blink
  // is the top bit, and 0x9E without it is 0x1E.
  pc.Memory()[0xB8000 + (3 * 80 + 5) * 2 + 1] = 0x9E;
  Runtime rt(pc);
  Console c(pc, rt);
  EXPECT_EQ(c.TextAttr(), 0x1E);
  EXPECT_EQ(c.NormalAttribute(), 0x1E);
  EXPECT_EQ(c.WindowTopLeft(), (CellPosition{0, 0}));
  EXPECT_EQ(c.WindowBottomRight(), (CellPosition{79, 24}));
  EXPECT_FALSE(c.SnowAvoidance());  // the emulated adapter is a VGA
}

TEST_F(ConsoleTest, ForegroundAndBackgroundKeepTheOtherBits) {
  struct Case {
    uint8_t before;
    bool foreground;
    uint8_t colour;
    uint8_t after;
  };
  // Setting the foreground keeps the background but drops blink: 0x9F with colour 2 becomes 0x12.
  // Setting the background keeps blink, so 0x8F with 7 becomes 0xFF, and uses only the low three
  // bits of the colour, so 9 acts as 1 and 0x4E becomes 0x1E.
  const Case cases[] = {
      {0x07, true, 15, 0x0F}, {0x1F, true, 4, 0x14},  {0x9F, true, 2, 0x12}, {0x07, false, 1, 0x17},
      {0x8F, false, 7, 0xFF}, {0x4E, false, 9, 0x1E}, {0x70, true, 0, 0x70}, {0x00, false, 0, 0x00},
  };
  for (const Case& c : cases) {
    console.SetTextAttr(c.before);
    if (c.foreground) {
      console.SetForeground(c.colour);
    } else {
      console.SetBackground(c.colour);
    }
    EXPECT_EQ(console.TextAttr(), c.after) << int(c.before) << " " << int(c.colour);
  }
}

TEST_F(ConsoleTest, GotoXYIsWindowRelativeAndIgnoresPositionsOutside) {
  // The window is 20 columns by 10 rows, so (20, 10) is its last cell, screen position (29, 14),
  // and 21 or 11 lies outside.
  console.SetWindow(CellPosition{10, 5}, CellPosition{29, 14});
  struct Case {
    uint8_t column, row;
    bool moves;
    uint8_t screenColumn, screenRow;
  };
  const Case cases[] = {
      {1, 1, true, 10, 5}, {20, 10, true, 29, 14}, {21, 10, false, 0, 0},   {20, 11, false, 0, 0},
      {0, 5, false, 0, 0}, {5, 0, false, 0, 0},    {255, 255, false, 0, 0},
  };
  for (const Case& c : cases) {
    // The cursor starts from a known cell inside the window each time, so a call that is ignored
    // shows as no movement.
    console.SetScreenCursor(CellPosition{12, 7});
    console.GotoXY(c.column, c.row);
    const CellPosition expected =
        c.moves ? CellPosition{c.screenColumn, c.screenRow} : CellPosition{12, 7};
    EXPECT_EQ(console.ScreenCursor(), expected) << int(c.column) << "," << int(c.row);
  }
  console.GotoXY(4, 6);
  EXPECT_EQ(console.WindowCursorColumn(), 4);
  EXPECT_EQ(console.WindowCursorRow(), 6);
}

TEST_F(ConsoleTest, ClearScreenBlanksOnlyTheWindowAndHomesTheCursor) {
  console.SetWindow(CellPosition{2, 1}, CellPosition{5, 3});
  console.SetTextAttr(0x1E);
  console.ClearScreen();
  for (uint8_t row = 0; row < 5; ++row) {
    for (uint8_t column = 0; column < 8; ++column) {
      const bool inside = column >= 2 && column <= 5 && row >= 1 && row <= 3;
      // The cells checked include a border around the window, where the machine's first blanks,
      // 0x0720, must remain.
      EXPECT_EQ(CellAt(column, row), inside ? 0x1E20 : 0x0720) << int(column) << "," << int(row);
    }
  }
  EXPECT_EQ(console.ScreenCursor(), (CellPosition{2, 1}));
}

TEST_F(ConsoleTest, ClearToEndOfLineStopsAtTheWindowEdgeAndKeepsTheCursor) {
  // The whole row is filled before the window is narrowed, so there is something to the right of
  // column 59 that clearing could damage.
  for (uint8_t column = 0; column < 80; ++column) console.StoreCell({column, 4}, 0x0741);
  console.SetWindow(CellPosition{0, 0}, CellPosition{59, 24});
  console.SetTextAttr(0x20);
  // Column 51, row 5 counted from 1 is screen position (50, 4), the first cell to be cleared.
  console.GotoXY(51, 5);
  console.ClearToEndOfLine();
  EXPECT_EQ(CellAt(49, 4), 0x0741);
  EXPECT_EQ(CellAt(50, 4), 0x2020);
  EXPECT_EQ(CellAt(59, 4), 0x2020);
  EXPECT_EQ(CellAt(60, 4), 0x0741);
  EXPECT_EQ(console.ScreenCursor(), (CellPosition{50, 4}));
}

TEST_F(ConsoleTest, OutputWrapsReturnsAndScrollsInsideTheWindow) {
  console.SetWindow(CellPosition{10, 10}, CellPosition{13, 11});
  console.SetTextAttr(0x0A);
  machine.Memory()[0xB8000 + (9 * 80 + 10) * 2] = 'X';  // above the window: must survive
  // The window has two rows of four. Writing h into its last cell wraps at once and scrolls, so
  // "abcd" is gone, "efgh" moves up and the cursor waits at the start of an empty bottom row.
  console.Output().Write("abcdefgh");                   // fills both rows, scrolls once
  EXPECT_EQ(machine.RowBytes(9).substr(10, 4), "X   ");
  EXPECT_EQ(machine.RowBytes(10).substr(10, 4), "efgh");
  EXPECT_EQ(machine.RowBytes(11).substr(10, 4), "    ");
  EXPECT_EQ(console.ScreenCursor(), (CellPosition{10, 11}));
  EXPECT_EQ(machine.Attribute(10, 11), 0x0A);  // the new row is blank in TextAttr
  // The return goes to the window's left edge, column 10, so k replaces i and j stays.
  console.Output().Write("ij\rk");
  EXPECT_EQ(machine.RowBytes(11).substr(10, 4), "kj  ");
  // A line end in the bottom row scrolls once more, which moves "kj" up.
  console.Output().WriteLine("");
  EXPECT_EQ(machine.RowBytes(10).substr(10, 4), "kj  ");
  EXPECT_EQ(console.ScreenCursor(), (CellPosition{10, 11}));
}

// Without snow avoidance the screen operations store whole blocks at once;
// with it, one cell at a time. Both must leave the same screen, in a window
// of whole rows and in a narrow one.
TEST(ConsoleBlockStores, LeaveTheScreenThatStoresOneCellAtATimeLeave) {
  struct Window {
    CellPosition topLeft, bottomRight;
  };
  const Window windows[] = {{{0, 0}, {79, 24}}, {{0, 3}, {79, 9}}, {{5, 2}, {30, 12}}};
  for (const Window& window : windows) {
    std::vector<uint8_t> screens[2];
    // The same steps run twice from the same start, without snow avoidance and then with it.
    for (int snow = 0; snow < 2; ++snow) {
      HeadlessMachine machine;
      for (uint32_t i = 0; i < 4000; ++i) {
        // The pattern changes from byte to byte and from row to row, so a block copied from or to
        // the wrong place shows in the comparison.
        machine.Memory()[0xB8000 + i] = static_cast<uint8_t>(i * 13 + 1);
      }
      Runtime runtime(machine);
      Console console(machine, runtime);
      console.SetSnowAvoidance(snow == 1);
      console.SetWindow(window.topLeft, window.bottomRight);
      console.SetTextAttr(0x1E);
      console.ScrollWindowUp();
      console.GotoXY(3, 2);
      console.ClearToEndOfLine();
      const uint8_t text[] = "run of cells";
      // StoreRun takes a screen position, not a window-relative one. Row 4 lies inside all three
      // windows, so the scroll below also has to move the run.
      console.StoreRun(CellPosition{window.topLeft.column, 4}, text, 12, 0x4F);
      // A new attribute makes the row blanked by the second scroll differ from the one blanked by
      // the first.
      console.SetTextAttr(0x2A);
      console.ScrollWindowUp();
      // The screen is copied before ClearScreen wipes the window, and the cleared screen is
      // appended afterwards, so both states are compared.
      screens[snow].assign(machine.Memory() + 0xB8000, machine.Memory() + 0xB8000 + 4000);
      console.ClearScreen();
      screens[snow].insert(screens[snow].end(), machine.Memory() + 0xB8000,
                           machine.Memory() + 0xB8000 + 4000);
    }
    EXPECT_EQ(screens[0], screens[1]) << "window from column " << int(window.topLeft.column)
                                      << ", row " << int(window.topLeft.row);
  }
}

// A text written in one call leaves the screen and the cursor exactly as
// its characters written one call each: where the text stays inside its row
// and where it reaches the window's edge, wraps, scrolls or holds controls.
TEST(ConsoleOutputTest, ATextLeavesWhatItsCharactersOneByOneLeave) {
  struct Case {
    CellPosition topLeft, bottomRight, cursor;
    std::string_view text;
  };
  // The cases sit on both sides of the edge: from column 75, "1234" ends in column 78 and leaves
  // the cursor in the last column, while "12345" fills column 79 and moves to the next row.
  const Case cases[] = {
      {{0, 0}, {79, 24}, {10, 3}, "a run in its row"},
      {{0, 0}, {79, 24}, {75, 3}, "1234"},                // ends one cell left of the edge
      {{0, 0}, {79, 24}, {75, 3}, "12345"},               // its last character wraps
      {{0, 0}, {79, 24}, {70, 24}, "0123456789 and on"},  // wraps at the bottom: scrolls
      {{10, 5}, {19, 8}, {12, 6}, "abcdefg"},             // the window's edge, not the screen's
      {{10, 5}, {19, 8}, {12, 6}, "abcdefgh"},
      {{10, 5}, {19, 8}, {25, 6}, "xy"},  // the cursor right of the window
      {{0, 0}, {79, 24}, {10, 3}, "ab\rc"},
      {{0, 0}, {79, 24}, {10, 3}, "ab\ncd"},
      {{0, 0}, {79, 24}, {10, 3}, "abc\bd"},
      {{0, 0}, {79, 24}, {10, 3}, ""},
  };
  for (const Case& c : cases) {
    HeadlessMachine whole, single;
    Runtime wholeRuntime(whole), singleRuntime(single);
    Console wholeConsole(whole, wholeRuntime), singleConsole(single, singleRuntime);
    // Both consoles get the same window, attribute and cursor, so a difference can come only from
    // the way the text is written.
    for (Console* console : {&wholeConsole, &singleConsole}) {
      console->SetWindow(c.topLeft, c.bottomRight);
      console->SetTextAttr(0x1B);
      console->SetScreenCursor(c.cursor);
    }
    wholeConsole.Output().Write(c.text);
    // The cast selects the overload for one character. For the empty text this loop does nothing,
    // so the single call must do nothing either.
    for (char ch : c.text) singleConsole.Output().Write(static_cast<uint8_t>(ch));
    for (uint8_t row = 0; row < 25; ++row) {
      for (uint8_t column = 0; column < 80; ++column) {
        ASSERT_EQ(whole.Cell(column, row), single.Cell(column, row))
            << "\"" << c.text << "\" at column " << int(column) << ", row " << int(row);
      }
    }
    EXPECT_EQ(wholeConsole.ScreenCursor(), singleConsole.ScreenCursor()) << "\"" << c.text << "\"";
  }
}

TEST_F(ConsoleTest, ExtendedKeysArriveAsZeroThenTheScanCode) {
  machine.PressExtended(scan_code::kUp);
  machine.PressKey('a', 30);
  EXPECT_TRUE(console.KeyWaiting());
  // An extended key takes two reads. The 0 tells the caller that the next read is a scan code and
  // not a character.
  EXPECT_EQ(console.ReadKeyCode(), 0);
  EXPECT_TRUE(console.KeyWaiting());  // the scan code is still waiting
  EXPECT_EQ(console.ReadKeyCode(), scan_code::kUp);
  EXPECT_EQ(console.ReadKeyCode(), 'a');
  // An ordinary key gives just its character; the scan code 30 pressed with it is not delivered.
  EXPECT_FALSE(console.KeyWaiting());
}

TEST_F(ConsoleTest, BreakAtAKeyReadWritesCaretCAndEndsWith255AfterTheExitHooks) {
  int hookRuns = 0;
  // The lambda captures nothing, so it can serve as a plain function pointer; the counter reaches
  // it through the void pointer.
  auto hook = [](void* count) { ++*static_cast<int*>(count); };
  runtime.SetExitHook(Procedure{hook, &hookRuns});
  console.GotoXY(3, 2);
  machine.Type("x");
  machine.PressBreak();
  machine.Type("y");
  const HeadlessOutcome outcome = RunHeadless(machine, [&] {
    EXPECT_EQ(console.ReadKeyCode(), 'x');
    // x was queued ahead of the break and is read normally. This second read meets the break and
    // must not return, so y is never delivered.
    console.ReadKeyCode();
    ADD_FAILURE() << "the break did not end the program";
  });
  EXPECT_EQ(outcome.exitCode, 255);
  EXPECT_EQ(hookRuns, 1);
  // GotoXY(3, 2) is screen position (2, 1), and reading x echoed nothing, so the "^C" starts
  // exactly there.
  EXPECT_EQ(machine.RowBytes(1).substr(2, 2), "^C");
  EXPECT_EQ(console.ScreenCursor(), (CellPosition{0, 2}));  // after CR LF
}

TEST_F(ConsoleTest, BreakIsNoticedAfterConsoleOutput) {
  // The break is already pending when the write starts, yet both characters reach the screen
  // before it takes effect.
  machine.RequestBreak();
  const HeadlessOutcome outcome = RunHeadless(machine, [&] {
    console.Output().Write("Hi");
    ADD_FAILURE() << "no break after the write";
  });
  EXPECT_EQ(outcome.exitCode, 255);
  EXPECT_EQ(machine.RowBytes(0).substr(0, 4), "Hi^C");
}

TEST_F(ConsoleTest, TonesProgramTimerChannelTwoAndGateTheSpeaker) {
  struct Case {
    uint16_t hertz;
    bool sounds;
    uint16_t divisor;
  };
  // The divisor is the PC timer's clock of about 1193182 Hz divided by the tone and rounded down:
  // 440 Hz gives 2711.8, so 2711. At 18 Hz it would exceed 66000, more than its 16 bits hold, so
  // the speaker stays silent, as it does for 0.
  const Case cases[] = {{6000, true, 198}, {220, true, 5423}, {440, true, 2711},
                        {19, true, 62799}, {18, false, 0},    {0, false, 0}};
  for (const Case& c : cases) {
    // Without this the tone of the previous case would still sound and hide whether 18 Hz or 0
    // started one.
    console.ToneOff();
    console.ToneOn(c.hertz);
    EXPECT_EQ(machine.SpeakerSounding(), c.sounds) << c.hertz;
    if (c.sounds) {
      EXPECT_EQ(machine.SpeakerDivisor(), c.divisor) << c.hertz;
    }
  }
  console.ToneOff();
  EXPECT_FALSE(machine.SpeakerSounding());
}

TEST_F(ConsoleTest, DelaysRunOnTheMachineClock) {
  console.DelayMs(100);
  console.DelayMicroseconds(8242);
  // The clock counts microseconds: 100 ms are 100000, plus 8242.
  EXPECT_EQ(machine.Now(), 108242u);
}

TEST_F(ConsoleTest, SnowAvoidanceWaitsForTheRetraceAndMasksInterruptsAroundTheStore) {
  std::vector<BusEvent> events;
  console.SetSnowAvoidance(true);
  machine.SetBusObserver([&](const BusEvent& e) {
    // Memory reads are left out, so port input, interrupt switching and writes stand next to each
    // other in the list.
    if (e.kind != BusEvent::Kind::kReadByte && e.kind != BusEvent::Kind::kReadWord) {
      events.push_back(e);
    }
  });
  console.StoreCell(CellPosition{1, 0}, 0x1741);
  // The observer refers to a local vector while the machine belongs to the fixture and outlives
  // it, so it has to be removed before the test ends.
  machine.SetBusObserver(nullptr);
  ASSERT_GE(events.size(), 4u);
  size_t store = 0;
  while (store < events.size() && events[store].kind != BusEvent::Kind::kWriteWord) ++store;
  ASSERT_LT(store, events.size());
  // Column 1 of row 0 is two bytes into the video memory.
  EXPECT_EQ(events[store].address, 0xB8002u);
  EXPECT_EQ(events[store - 1].kind, BusEvent::Kind::kIn);  // the wait that found the retrace
  // Interrupts come back directly after the store. One handled between the wait and the store
  // could delay it past the retrace.
  EXPECT_EQ(events[store + 1].kind, BusEvent::Kind::kSti);
  bool cliBefore = false;
  // The switching-off is looked for anywhere before the store, because port reads of the retrace
  // wait may lie between them.
  for (size_t i = 0; i < store; ++i) cliBefore |= events[i].kind == BusEvent::Kind::kCli;
  EXPECT_TRUE(cliBefore);
  EXPECT_TRUE(machine.InterruptsEnabled());
}

TEST_F(ConsoleTest, MonochromeModeUsesSegmentB000) {
  // The mode changes after the console was constructed, so StoreCell has to follow the current
  // mode instead of a segment fixed at the start.
  machine.SetVideoMode(kMonochromeMode);
  console.StoreCell(CellPosition{0, 1}, 0x0758);
  EXPECT_EQ(machine.Memory()[0xB0000 + 160], 'X');
  // The same offset in the colour segment must still hold its blank; 160 bytes are one row of 80
  // cells.
  EXPECT_EQ(machine.Memory()[0xB8000 + 160], ' ');
}

}  // namespace
}  // namespace velko
