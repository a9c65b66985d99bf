#include "platform/terminal/terminal_palette.h"

#include <cstdio>

#include "platform/terminal/colour_modes.h"

namespace velko {

std::string PaletteEntrySetting(unsigned index, uint32_t rgb) {
  char text[48];
  std::snprintf(text, sizeof text, "\x1b]4;%u;rgb:%02x/%02x/%02x\x1b\\", index,
                static_cast<unsigned>((rgb >> 16) & 0xFF), static_cast<unsigned>((rgb >> 8) & 0xFF),
                static_cast<unsigned>(rgb & 0xFF));
  return text;
}

std::string TerminalPalette::Queries() {
  std::string out;
  // Ended with BEL, not ST: rxvt-unicode ends its answer to an ST query
  // with a bare ESC, which would read as the Escape key.
  for (unsigned index = 0; index < kEntries; ++index) {
    out += "\x1b]4;" + std::to_string(index) + ";?\x07";
  }
  return out + "\x1b[c";
}

void TerminalPalette::Take(const TerminalReport& report) {
  if (report.kind == TerminalReport::Kind::kDeviceAttributes) {
    answered_ = true;
    return;
  }
  if (report.kind != TerminalReport::Kind::kPaletteColour || report.index >= kEntries) return;
  // The first answer counts: later ones may already show colours we set.
  if (found_[report.index] || Usable()) return;
  found_[report.index] = report.rgb;
  if (++foundCount_ < kEntries) return;
  for (unsigned index = 0; index < kEntries; ++index) {
    restore_ += PaletteEntrySetting(index, *found_[index]);
  }
}

void TerminalPalette::Follow(const std::array<uint32_t, kEntries>& pcColours, std::string& out) {
  for (uint8_t pc = 0; pc < kEntries; ++pc) {
    const uint8_t entry = AnsiFromPcColour(pc);
    if (sent_[entry] == pcColours[pc]) continue;
    out += PaletteEntrySetting(entry, pcColours[pc]);
    sent_[entry] = pcColours[pc];
  }
}

}  // namespace velko
