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
  // Ended with BEL, not ST: a terminal that ends its answer to an ST query
  // with a bare ESC (terminal_profile.h) would have it read as the Escape
  // key.
  for (unsigned index = 0; index < kEntries; ++index) {
    out += "\x1b]4;" + std::to_string(index) + ";?\x07";
  }
  return out + "\x1b[c";
}

namespace {

// Each channel within one step: a terminal that keeps fewer bits rounds.
bool Near(uint32_t a, uint32_t b) {
  for (unsigned shift : {0u, 8u, 16u}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -1 || d > 1) return false;
  }
  return true;
}

}  // namespace

void TerminalPalette::Take(const TerminalReport& report) {
  if (report.kind == TerminalReport::Kind::kDeviceAttributes) {
    answered_ = true;
    if (++deviceAttributes_ >= checkFence_ && check_ == PaletteCheck::kAsked) {
      check_ = PaletteCheck::kIgnored;
    }
    return;
  }
  if (report.kind != TerminalReport::Kind::kPaletteColour || report.index >= kEntries) return;
  if (check_ == PaletteCheck::kAsked && Usable() && report.index == checkEntry_) {
    check_ = Near(report.rgb, checkColour_) ? PaletteCheck::kTook : PaletteCheck::kIgnored;
    return;
  }
  // The first answer counts: later ones may already show colours we set.
  if (found_[report.index] || Usable()) return;
  found_[report.index] = report.rgb;
  if (++foundCount_ < kEntries) return;
  for (unsigned index = 0; index < kEntries; ++index) {
    restore_ += PaletteEntrySetting(index, *found_[index]);
  }
}

std::string TerminalPalette::CheckQuery(unsigned fence) {
  if (check_ != PaletteCheck::kNotMade || !Usable()) return "";
  for (uint8_t entry = 0; entry < kEntries; ++entry) {
    if (!sent_[entry] || Near(*sent_[entry], *found_[entry])) continue;
    check_ = PaletteCheck::kAsked;
    checkEntry_ = entry;
    checkColour_ = *sent_[entry];
    checkFence_ = fence;
    return "\x1b]4;" + std::to_string(entry) + ";?\x07";
  }
  return "";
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
