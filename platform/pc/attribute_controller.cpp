/*
 * Models the attribute controller's registers behind its two ports. Writes alternate between
 * choosing a register and filling it, so Out depends on the flip-flop left by the previous write,
 * while In reads the chosen register without touching it.
 */
#include "platform/pc/attribute_controller.h"

#include "console/machine.h"

namespace velko {

AttributeController::AttributeController() {
  constexpr uint8_t kMode3Palette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (uint8_t colour = 0; colour < 16; ++colour) {
    registers_[attribute_register::kFirstPalette + colour] = kMode3Palette[colour];
  }
  registers_[attribute_register::kModeControl] = 0x0C;  // blink, line graphics
  registers_[attribute_register::kOverscanColour] = 0x00;
  registers_[attribute_register::kColourPlaneEnable] = 0x0F;
  registers_[attribute_register::kHorizontalPanning] = 0x08;  // 9-dot characters
  registers_[attribute_register::kColourSelect] = 0x00;
}

bool AttributeController::Handles(uint16_t port) {
  return port == io_port::kAttributeController || port == io_port::kAttributeControllerRead;
}

uint8_t AttributeController::In(uint16_t port) const {
  if (port != io_port::kAttributeControllerRead) return 0xFF;
  return index_ < registers_.size() ? registers_[index_] : 0;
}

bool AttributeController::Out(uint16_t port, uint8_t value) {
  if (port != io_port::kAttributeController) return false;
  bool changed = false;
  if (!expectsData_) {
    // Five bits allow 0x15 to 0x1F, past the last register: reads there give 0, and a value is
    // dropped.
    index_ = value & 0x1F;
  } else if (index_ < registers_.size()) {
    registers_[index_] = value;
    changed = true;
  }
  // Toggles even after a dropped value, keeping index and value writes in step.
  expectsData_ = !expectsData_;
  return changed;
}

}  // namespace velko
