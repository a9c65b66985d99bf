// The terminal's 16 ANSI palette entries set to the emulated VGA's colours,
// for a terminal that does not take 24-bit colour (colour_path.h): where it
// answers a palette query (OSC 4 ; n ; ?) and takes palette changes, every
// PC colour number can be sent as its ANSI colour with that entry set to
// the DAC's colour, exactly, and a program's palette writes (a fade) become
// palette changes instead of repainted cells. Some answer the query and
// ignore the changes (terminal_profile.h), so the first change is checked
// by asking that entry again. What was found is put back at every
// end. Pure: reports in, bytes out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/terminal/colour_path.h"
#include "platform/terminal/key_mapper.h"

namespace velko {

class TerminalPalette {
 public:
  static constexpr unsigned kEntries = 16;

  // The queries of the 16 entries, then a device-attributes request (DA1),
  // which every terminal answers: once its answer is in, every palette
  // answer that will come has come (terminals answer in order).
  static std::string Queries();

  void Take(const TerminalReport& report);
  // All 16 entries reported: the palette can be set and put back.
  bool Usable() const { return foundCount_ == kEntries; }
  // The device attributes came: nothing more is on its way.
  bool Answered() const { return answered_; }

  // Appends OSC 4 for every entry whose colour is not yet the one of its PC
  // colour number (pcColours: 0xRRGGBB by PC colour number 0-15).
  void Follow(const std::array<uint32_t, kEntries>& pcColours, std::string& out);
  // Asks again for the first entry that Follow has set to another colour
  // than the one found, so that the answer shows whether the write took;
  // empty where no entry differs yet, or once asked. fence: the count of
  // device-attributes answers by which the answer has come (the caller's
  // request after this query); without it by then, the write is taken as
  // ignored.
  std::string CheckQuery(unsigned fence);
  PaletteCheck Check() const { return check_; }
  // The terminal's palette is as found again (after Restore was sent): the
  // next Follow sets every entry.
  void Forget() { sent_.fill(std::nullopt); }
  // Puts the palette back exactly: OSC 4 gives each entry the colour it
  // reported. Not OSC 104 (reset to the emulator's own colours), which some
  // ignore or get wrong (terminal_profile.h). Empty until Usable.
  const std::string& Restore() const { return restore_; }

 private:
  std::array<std::optional<uint32_t>, kEntries> found_{};
  unsigned foundCount_ = 0;
  bool answered_ = false;
  unsigned deviceAttributes_ = 0;
  std::array<std::optional<uint32_t>, kEntries> sent_{};
  PaletteCheck check_ = PaletteCheck::kNotMade;
  uint8_t checkEntry_ = 0;
  uint32_t checkColour_ = 0;
  unsigned checkFence_ = 0;
  std::string restore_;
};

// OSC 4 setting one palette entry.
std::string PaletteEntrySetting(unsigned index, uint32_t rgb);

}  // namespace velko
