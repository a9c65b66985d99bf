#include "platform/terminal/colour_path.h"

namespace velko {

std::string DirectColourProbe::Query() {
  return "\x1b[0;38;2;" + std::to_string((kColour >> 16) & 0xFF) + ";" +
         std::to_string((kColour >> 8) & 0xFF) + ";" + std::to_string(kColour & 0xFF) +
         "m\x1bP$qm\x1b\\\x1b[0m";
}

void DirectColourProbe::Take(const TerminalReport& report) {
  // A terminal that reports another colour (the nearest of its 256) shows
  // that one, not the one given.
  if (report.kind == TerminalReport::Kind::kRendition && report.directForeground &&
      report.rgb == kColour) {
    kept_ = true;
  }
}

ColourMode ChooseColourMode(ColourMode announced, bool directColourKept, bool paletteReported,
                            PaletteCheck check) {
  if (announced == ColourMode::kTrueColour || directColourKept) return ColourMode::kTrueColour;
  if (paletteReported && check != PaletteCheck::kIgnored) return ColourMode::kPalette;
  return announced;
}

}  // namespace velko
