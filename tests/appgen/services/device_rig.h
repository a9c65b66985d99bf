// A started ANSI device over a headless console, on a screen of '.' cells in
// attribute 0x07 whose first cell makes NormalAttribute 0x1E.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "appgen/services/ansi_device.h"
#include "platform/headless/headless_machine.h"

namespace velko {

inline constexpr uint8_t kFill = '.';
inline constexpr uint8_t kNormal = 0x1E;

struct Rig {
  explicit Rig(uint8_t rows = 25) {
    machine.SetRows(rows);
    for (unsigned i = 0; i < 80u * rows; ++i) {
      machine.Memory()[0xB8000 + i * 2] = kFill;
      machine.Memory()[0xB8000 + i * 2 + 1] = 0x07;
    }
    machine.Memory()[0xB8001] = kNormal;  // under the cursor at console start
    runtime = std::make_unique<Runtime>(machine);
    console = std::make_unique<Console>(machine, *runtime);
    device = std::make_unique<AnsiDevice>(*console);
    device->StartAnsiDevice();
    before = Snapshot();
  }
  std::vector<uint16_t> Snapshot() const {
    std::vector<uint16_t> cells;
    for (uint8_t row = 0; row < machine.Rows(); ++row) {
      for (uint8_t column = 0; column < 80; ++column) cells.push_back(machine.Cell(column, row));
    }
    return cells;
  }
  void Write(const std::string& bytes) { device->AnsiOutput().Write(std::string_view(bytes)); }
  CellPosition Cursor() const { return machine.GetCursorPosition(); }

  HeadlessMachine machine;
  std::unique_ptr<Runtime> runtime;
  std::unique_ptr<Console> console;
  std::unique_ptr<AnsiDevice> device;
  std::vector<uint16_t> before;
};

}  // namespace velko
