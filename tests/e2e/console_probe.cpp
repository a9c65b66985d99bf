// A small program on the console layer for the end-to-end tests of the
// terminal platform: a screen of known cells, colours and glyphs, a line
// that shows every key read, an unfinished save, and a few commands.
//
//   q       normal end (exit code 0)
//   e       end through EndProgram with code 3
//   r       a run-time error 201 (report on standard error)
//   d       ten delays of 100 ms, counting on row 6, then "delays done"
//   c       closes the open file (the save completes)
//   h / s   hides the cursor / shows it as a block
//   b       500 full-screen changes with 1 ms delays, then "busy done in N ms"
//   w       300 ms of continuous stores without a delay or a key poll, a
//           counter on row 9 changing all the time
//   t       std::terminate
//   v       DAC entry 1 (the blue of colour 1) set to bright red, then "dac set"
//   p       20000 delays of 50 us, then "pauses took N ms"
//   g       "bottom line" on the 25th row, and the cursor after it
//   Ctrl-C  the break request: "^C" and exit code 255
#include <cstdio>
#include <exception>

#include "console/console.h"
#include "console/runtime.h"
#include "platform/terminal/run_in_terminal.h"

namespace velko {
namespace {

void Put(Console& console, uint8_t column, uint8_t row, uint8_t character, uint8_t attribute) {
  console.StoreCell(CellPosition{column, row}, static_cast<uint16_t>(character | (attribute << 8)));
}

void Text(Console& console, uint8_t column, uint8_t row, const char* text, uint8_t attribute) {
  for (; *text; ++text, ++column) Put(console, column, row, static_cast<uint8_t>(*text), attribute);
}

// Row 0: the title; row 1: the 16 foreground colours as full blocks; row
// 2: the 8 backgrounds; row 3: the glyphs of a few CP437 bytes and a
// blinking character; row 4: "ready".
void DrawTestCard(Console& console) {
  console.SetTextAttr(0x07);
  console.ClearScreen();
  Text(console, 0, 0, "VELKO console probe", 0x1F);
  for (uint8_t colour = 0; colour < 16; ++colour) Put(console, colour, 1, 0xDB, colour);
  for (uint8_t colour = 0; colour < 8; ++colour) Put(console, colour, 2, ' ', colour << 4);
  const uint8_t glyphs[] = {0x01, 0x02, 0x03, 0x7F, 0xC9, 0xCD, 0xBB, 0xB0, 0x89, 0xFF, 0x00, 0xE1};
  for (uint8_t i = 0; i < sizeof glyphs; ++i) Put(console, i, 3, glyphs[i], 0x0E);
  Put(console, 20, 3, 'B', 0x8C);  // blinking light red
  Text(console, 0, 4, "ready", 0x07);
}

// On row 9, after the work: how long it took on the machine's clock.
void ReportTime(Console& console, Machine& machine, const char* what, uint32_t start) {
  char line[40];
  std::snprintf(line, sizeof line, "%s %u ms", what,
                static_cast<unsigned>((machine.Microseconds() - start) / 1000));
  Text(console, 0, 9, line, 0x07);
}

// Ten delays of 100 ms, each ended early by a break, counted on row 6.
void CountedDelays(Console& console) {
  for (uint8_t i = 1; i <= 10; ++i) {
    console.DelayMs(100);
    console.CheckBreak();
    Put(console, i, 6, '0' + (i % 10), 0x07);
  }
  Text(console, 0, 7, "delays done", 0x07);
}

// 500 pictures of rows 10-24, each in other letters and colours, 1 ms apart.
void BusyPictures(Console& console, Machine& machine) {
  const uint32_t start = machine.Microseconds();
  for (unsigned round = 0; round < 500; ++round) {
    for (uint8_t row = 10; row < 25; ++row) {
      for (uint8_t column = 0; column < 80; ++column) {
        Put(console, column, row, static_cast<uint8_t>('A' + (round + column) % 26),
            static_cast<uint8_t>(1 + round % 15));
      }
    }
    console.DelayMs(1);
  }
  ReportTime(console, machine, "busy done in", start);
}

// 300 ms of work that never waits, showing its progress on row 9.
void ContinuousWork(Console& console, Machine& machine) {
  const uint32_t start = machine.Microseconds();
  uint32_t elapsed = 0;
  char line[40];
  while ((elapsed = machine.Microseconds() - start) < 300000) {
    std::snprintf(line, sizeof line, "working %6u", static_cast<unsigned>(elapsed / 1000));
    Text(console, 0, 9, line, 0x07);
  }
  Text(console, 0, 9, "work done     ", 0x07);
}

// 20000 pauses of 50 us: a second in all.
void ManyPauses(Console& console, Machine& machine) {
  const uint32_t start = machine.Microseconds();
  for (unsigned i = 0; i < 20000; ++i) console.DelayMicroseconds(50);
  ReportTime(console, machine, "pauses took", start);
}

// DAC entry 1 (blue) made bright red.
void SetTheDac(Console& console, Machine& machine) {
  machine.OutPort(0x3C8, 1);
  machine.OutPort(0x3C9, 63);
  machine.OutPort(0x3C9, 0);
  machine.OutPort(0x3C9, 0);
  Text(console, 0, 6, "dac set", 0x07);
}

void Probe(Machine& machine) {
  Runtime runtime(machine);
  Console console(machine, runtime);
  DrawTestCard(console);

  // An unfinished save: the file stays open until 'c'.
  const FileCreation file = machine.CreateFile(PascalString("PROBE.VLK"));
  const uint8_t content[] = {'h', 'e', 'l', 'l', 'o', '\r', '\n'};
  machine.WriteFile(file.handle, content, sizeof content);

  console.GotoXY(1, 8);
  for (;;) {
    // The keyboard BIOS directly, to show the scan code of every key; the
    // console acts on a break request before and after, as its own key
    // read does.
    console.WaitForKey();
    console.CheckBreak();
    const KeyStroke key = machine.ReadKey();
    console.CheckBreak();
    char line[40];
    std::snprintf(line, sizeof line, "key %3u %3u   ", key.character, key.scanCode);
    Text(console, 0, 5, line, 0x0A);
    switch (key.character) {
      case 'q':
        console.GotoXY(1, 8);
        console.Output().Write("bye");
        return;
      case 'e':
        runtime.EndProgram(3);
      case 'r':
        runtime.RunError(201);
      case 'c':
        machine.CloseFile(file.handle);
        Text(console, 0, 6, "saved", 0x07);
        break;
      case 'd':
        CountedDelays(console);
        break;
      case 'b':
        BusyPictures(console, machine);
        break;
      case 'w':
        ContinuousWork(console, machine);
        break;
      case 'p':
        ManyPauses(console, machine);
        break;
      case 't':
        std::terminate();
      case 'v':
        SetTheDac(console, machine);
        break;
      case 'g':
        Text(console, 0, 24, "bottom line", 0x07);
        console.GotoXY(12, 25);
        break;
      case 'h':
        machine.SetCursorShape(0x2000);
        break;
      case 's':
        machine.SetCursorShape(0x000F);
        break;
      default:
        break;
    }
  }
}

}  // namespace
}  // namespace velko

int main() { velko::RunInTerminal("console_probe", velko::Probe); }
