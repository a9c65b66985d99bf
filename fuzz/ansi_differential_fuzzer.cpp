// Any byte stream, written to the ANSI device whole, in pseudo-random cuts
// and one byte per write, on the same window and colour: all three leave the
// same screen, cursor, colour and interpreter state (the parameter text, the
// last byte, whether a sequence is open, the saved position). The device
// reads what one write holds in runs and a sequence that writes cut byte by
// byte; this proves the two roads agree on every input, not only on the
// tested ones.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "appgen/services/ansi_device.h"
#include "fuzz/fuzz_check.h"
#include "platform/headless/headless_machine.h"

namespace velko {
namespace {

constexpr size_t kHeader = 8;
// Longer streams only repeat what shorter ones reach.
constexpr size_t kMaxStream = 2048;

// One device over its own headless PC, started as a program starts it.
struct Rig {
  explicit Rig(const uint8_t* header) {
    rows = (header[0] & 1) != 0 ? 50 : 25;
    machine.SetRows(rows);
    runtime = std::make_unique<Runtime>(machine);
    console = std::make_unique<Console>(machine, *runtime);
    device = std::make_unique<AnsiDevice>(*console);
    device->StartAnsiDevice();
    console->SetWindow(
        CellPosition{static_cast<uint8_t>(header[1] % 80), static_cast<uint8_t>(header[2] % rows)},
        CellPosition{static_cast<uint8_t>(header[3] % 80), static_cast<uint8_t>(header[4] % rows)});
    console->SetTextAttr(header[5]);
    console->SetScreenCursor(
        CellPosition{static_cast<uint8_t>(header[6] % 80), static_cast<uint8_t>(header[7] % rows)});
  }
  void Write(std::string_view bytes) { device->AnsiOutput().Write(bytes); }

  uint8_t rows = 25;
  HeadlessMachine machine;
  std::unique_ptr<Runtime> runtime;
  std::unique_ptr<Console> console;
  std::unique_ptr<AnsiDevice> device;
};

void ExpectSame(const Rig& a, const Rig& b) {
  for (uint8_t row = 0; row < a.rows; ++row) {
    for (uint8_t column = 0; column < 80; ++column) {
      FUZZ_CHECK(a.machine.Cell(column, row) == b.machine.Cell(column, row));
    }
  }
  const CellPosition cursorA = a.machine.GetCursorPosition();
  const CellPosition cursorB = b.machine.GetCursorPosition();
  FUZZ_CHECK(cursorA.column == cursorB.column && cursorA.row == cursorB.row);
  FUZZ_CHECK(a.console->TextAttr() == b.console->TextAttr());
  FUZZ_CHECK(a.device->ParamText() == b.device->ParamText());
  FUZZ_CHECK(a.device->LastChar() == b.device->LastChar());
  FUZZ_CHECK(a.device->InSequence() == b.device->InSequence());
  FUZZ_CHECK(a.device->SavedColumn() == b.device->SavedColumn());
  FUZZ_CHECK(a.device->SavedRow() == b.device->SavedRow());
}

}  // namespace
}  // namespace velko

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < velko::kHeader) return 0;
  const std::string_view stream(
      reinterpret_cast<const char*>(data + velko::kHeader),
      size - velko::kHeader < velko::kMaxStream ? size - velko::kHeader : velko::kMaxStream);
  velko::Rig whole(data);
  velko::Rig cut(data);
  velko::Rig byByte(data);
  whole.Write(stream);
  // Cuts of 1 to 300 bytes, so that some writes pass the 128-byte buffer
  // and every byte of a sequence falls at a write's end in some input.
  uint32_t state = uint32_t{data[6]} << 8 | data[7];
  for (size_t at = 0; at < stream.size();) {
    state = state * 1103515245u + 12345u;
    const size_t length = 1 + (state >> 16) % 300;
    cut.Write(stream.substr(at, length));
    at += length;
  }
  for (size_t at = 0; at < stream.size(); ++at) byByte.Write(stream.substr(at, 1));
  velko::ExpectSame(whole, cut);
  velko::ExpectSame(whole, byByte);
  return 0;
}
