// A small DOS program on the console layer that proves the DOS build and the
// DOSBox harness: it writes coloured text, echoes keys until Enter, times a
// delay and ends with the number of keys read as its exit code.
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
  const uint32_t start = machine.Microseconds();
  console.DelayMs(250);
  const uint32_t elapsed = machine.Microseconds() - start;
  console.Output().Write("delay 250 ms took ms: ");
  WriteNumber(console.Output(), elapsed / 1000);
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
