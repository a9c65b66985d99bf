// Any byte stream, split into write operations anywhere, on any window of a
// 25- or 50-row screen, with or without retrace-timed stores: the device
// never stores outside the video memory of the window, and never leaves the
// cursor outside the window.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "appgen/services/ansi_device.h"
#include "fuzz/fuzz_check.h"
#include "platform/headless/headless_machine.h"

namespace velko {
namespace {

// An adapter without an EGA or VGA BIOS, so that every store waits for a
// retrace with interrupts masked.
class CgaMachine : public HeadlessMachine {
 public:
  uint8_t QueryEgaInformation(uint8_t presetBl) override { return presetBl; }
};

constexpr size_t kHeader = 8;
// Longer streams only repeat what shorter ones reach, at the cost of many
// whole-window scrolls per input.
constexpr size_t kMaxStream = 1024;

// The bytes of video memory a store covers; 0 for what is no store.
uint32_t StoredBytes(const BusEvent& e) {
  switch (e.kind) {
    case BusEvent::Kind::kWriteByte:
      return 1;
    case BusEvent::Kind::kWriteWord:
      return 2;
    case BusEvent::Kind::kCopy:
      return e.value;
    case BusEvent::Kind::kCopyWords:
    case BusEvent::Kind::kFillWords:
    case BusEvent::Kind::kStoreCharacters:
      return 2u * e.value;
    default:
      return 0;
  }
}

// A window from the header; a crossed or oversized one leaves the whole
// screen, as the console ignores it.
void SetWindowFromHeader(Console& console, const uint8_t* data, uint8_t rows) {
  console.SetWindow(
      CellPosition{static_cast<uint8_t>(data[1] % 80), static_cast<uint8_t>(data[2] % rows)},
      CellPosition{static_cast<uint8_t>(data[3] % 80), static_cast<uint8_t>(data[4] % rows)});
}

void Run(HeadlessMachine& machine, const uint8_t* data, size_t size) {
  const uint8_t rows = (data[0] & 1) != 0 ? 50 : 25;
  machine.SetRows(rows);
  Runtime runtime(machine);
  Console console(machine, runtime);
  AnsiDevice device(console);
  device.StartAnsiDevice();
  SetWindowFromHeader(console, data, rows);
  const CellPosition topLeft = console.WindowTopLeft();
  const CellPosition bottomRight = console.WindowBottomRight();
  console.SetTextAttr(data[5]);
  auto inside = [&](CellPosition p) {
    return p.column >= topLeft.column && p.column <= bottomRight.column && p.row >= topLeft.row &&
           p.row <= bottomRight.row;
  };

  // Every store covers whole cells of the window: one cell, or a run of them
  // copied, filled or stored from characters at once.
  machine.SetBusObserver([&](const BusEvent& e) {
    FUZZ_CHECK(e.kind != BusEvent::Kind::kWriteByte);
    const uint32_t bytes = StoredBytes(e);
    if (bytes == 0) return;
    FUZZ_CHECK(e.address % 2 == 0 && bytes % 2 == 0);
    FUZZ_CHECK(e.address >= 0xB8000 && e.address + bytes <= 0xB8000u + rows * 160u);
    for (uint32_t address = e.address; address < e.address + bytes; address += 2) {
      const uint32_t cell = (address - 0xB8000) / 2;
      FUZZ_CHECK(
          inside(CellPosition{static_cast<uint8_t>(cell % 80), static_cast<uint8_t>(cell / 80)}));
    }
  });

  // Write operations of pseudo-random lengths from 1 to 300 bytes, so that
  // sequences are split everywhere and some writes pass the 128-byte buffer.
  uint32_t state = uint32_t{data[6]} << 8 | data[7];
  const std::string_view stream(reinterpret_cast<const char*>(data + kHeader),
                                size - kHeader < kMaxStream ? size - kHeader : kMaxStream);
  size_t at = 0;
  while (at < stream.size()) {
    state = state * 1103515245u + 12345u;
    const size_t length = 1 + (state >> 16) % 300;
    device.AnsiOutput().Write(stream.substr(at, length));
    at += length;
    FUZZ_CHECK(device.AnsiOutput().FillCount() == 0);
    FUZZ_CHECK(inside(machine.GetCursorPosition()));
  }
  FUZZ_CHECK(machine.InterruptsEnabled());
  machine.SetBusObserver(nullptr);
}

}  // namespace
}  // namespace velko

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < velko::kHeader) return 0;
  if ((data[0] & 2) != 0) {
    velko::CgaMachine machine;
    velko::Run(machine, data, size);
  } else {
    velko::HeadlessMachine machine;
    velko::Run(machine, data, size);
  }
  return 0;
}
