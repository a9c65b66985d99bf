// The VGA's attribute controller, as far as text mode uses it: sixteen
// palette registers that turn a text colour (0-15) into a DAC index, and the
// registers after them.
//
// Port 0x3C0 takes an index and then a value, in turn: a flip-flop says which
// comes next, and reading the input status register (0x3DA) sets it back to
// "index". Bits 0-4 of the index choose the register; bit 5 (palette address
// source) decides whether the screen shows at all and is not kept here. Port
// 0x3C1 reads the chosen register. A palette register holds 6 bits of DAC
// index; in mode 3 the BIOS loads 0-5, 20, 7 and 56-63, so colour 6 is brown
// (DAC entry 20) and colours 8-15 are the bright entries 56-63.
#pragma once

#include <array>
#include <cstdint>

namespace velko {

namespace attribute_register {
inline constexpr uint8_t kFirstPalette = 0x00;  // 0x00-0x0F: text colour 0-15 to DAC index
inline constexpr uint8_t kModeControl = 0x10;   // bit 3: attribute bit 7 blinks
inline constexpr uint8_t kOverscanColour = 0x11;
inline constexpr uint8_t kColourPlaneEnable = 0x12;
inline constexpr uint8_t kHorizontalPanning = 0x13;
inline constexpr uint8_t kColourSelect = 0x14;
inline constexpr uint8_t kCount = 0x15;
}  // namespace attribute_register

class AttributeController {
 public:
  // The registers as the BIOS sets them for mode 3.
  AttributeController();

  static bool Handles(uint16_t port);
  uint8_t In(uint16_t port) const;
  // Returns whether a register changed.
  bool Out(uint16_t port, uint8_t value);
  // Reading the input status register sets the flip-flop back to "index".
  void ResetFlipFlop() { expectsData_ = false; }

  // The DAC entry that shows text colour 0-15.
  uint8_t DacIndex(uint8_t colour) const {
    return registers_[attribute_register::kFirstPalette + (colour & 0x0F)] & 0x3F;
  }
  // Mode control bit 3: attribute bit 7 blinks the character; when clear it
  // picks the bright background colours 8-15 instead.
  bool BlinkEnabled() const { return (registers_[attribute_register::kModeControl] & 0x08) != 0; }
  // Mode control bit 2: the ninth dot of characters 0xC0-0xDF repeats the
  // eighth, so that line and block glyphs join across 9-dot cells.
  bool LineGraphics() const { return (registers_[attribute_register::kModeControl] & 0x04) != 0; }

 private:
  std::array<uint8_t, attribute_register::kCount> registers_{};
  uint8_t index_ = 0;
  bool expectsData_ = false;
};

}  // namespace velko
