// VMON.COM: puts the machine into virtual-8086 mode under a small monitor of
// its own (v86_monitor_entry.S), as EMM386 does, and stays resident; DOS and
// every program after it then run in virtual-8086 mode.
#include <cstdint>

#include "platform/dos/real_mode.h"

extern "C" {
void velko_enter_virtual_8086();
extern char _end[];
}

int main() {
  velko::real_mode::PrintDollarString("VMON: entering virtual-8086 mode\r\n$");
  velko_enter_virtual_8086();
  // Stay resident with the monitor's tables and handlers, which end with
  // the static data.
  const auto paragraphs =
      static_cast<uint16_t>((static_cast<uint16_t>(reinterpret_cast<uintptr_t>(_end)) + 15u) / 16u);
  asm volatile("int $0x21" : : "a"(uint16_t{0x3100}), "d"(paragraphs));
  __builtin_unreachable();
}
