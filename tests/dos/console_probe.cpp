// A small DOS program on the console layer that proves the DOS build and the
// DOSBox harness: it writes coloured text, times a delay while a timer
// handler of its own counts the ticks, echoes keys until Enter and ends with
// the number of keys read as its exit code.
#include "console/console.h"
#include "console/runtime.h"
#include "platform/dos/dos_machine.h"

namespace {

void WriteNumber(velko::ConsoleOutput& out, uint32_t value) {
  char digits[10];
  uint8_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) out.Write(static_cast<uint8_t>(digits[--count]));
}

// A timer handler as a program installs one: counts the ticks and passes
// each on to the handler that was there before.
struct TickCounter {
  velko::InterruptHandler previous;
  uint32_t ticks = 0;
  void Tick() {
    ++ticks;
    previous();
  }
};

}  // namespace

int main() {
  velko::DosMachine machine;
  velko::Runtime runtime(machine);
  velko::Console console(machine, runtime);
  console.SetTextAttr(velko::MakeAttribute(15, 1));
  console.ClearScreen();
  console.SetForeground(14);
  console.Output().WriteLine("VELKO console probe");
  console.SetForeground(10);
  TickCounter counter;
  counter.previous = machine.GetInterruptVector(velko::kTimerInterrupt);
  machine.SetInterruptVector(velko::kTimerInterrupt,
                             velko::BindProcedure<&TickCounter::Tick>(counter));
  const uint32_t start = machine.Microseconds();
  console.DelayMs(250);
  const uint32_t elapsed = machine.Microseconds() - start;
  machine.SetInterruptVector(velko::kTimerInterrupt, counter.previous);
  console.Output().Write("delay 250 ms took ms: ");
  WriteNumber(console.Output(), elapsed / 1000);
  console.Output().Write(" ticks: ");
  WriteNumber(console.Output(), counter.ticks);
  console.Output().WriteLine("");
  console.SetForeground(7);
  uint8_t keys = 0;
  for (;;) {
    const uint8_t key = console.ReadKeyCode();
    ++keys;
    if (key == '\r') break;
    if (key == 0) {
      console.Output().Write("[");
      WriteNumber(console.Output(), console.ReadKeyCode());
      console.Output().Write("]");
    } else {
      console.Output().Write(key);
    }
  }
  console.Output().WriteLine("");
  console.Output().Write("done");
  runtime.EndProgram(keys);
}
