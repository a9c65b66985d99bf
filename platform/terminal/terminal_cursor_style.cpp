#include "platform/terminal/terminal_cursor_style.h"

namespace velko {

std::string TerminalCursorStyle::Query() { return "\x1bP$q q\x1b\\"; }

std::string TerminalCursorStyle::DefaultProbe() {
  return "\x1b[0 q" + Query() + kDeviceAttributesRequest;
}

void TerminalCursorStyle::Take(const TerminalReport& report) {
  if (report.kind == TerminalReport::Kind::kDeviceAttributes) {
    ++deviceAttributes_;
    return;
  }
  if (report.kind != TerminalReport::Kind::kCursorStyle) return;
  // The first answer counts: the probe's is the one after the first
  // device attributes and before the probe's own, and any later one
  // answers nothing of ours.
  if (deviceAttributes_ >= probeFence_) return;
  std::optional<uint8_t>& slot = deviceAttributes_ == 0 ? found_ : fromDefault_;
  if (!slot) slot = report.cursorStyle;
}

uint8_t TerminalCursorStyle::RestoreStyle() const {
  if (!found_ || found_ == fromDefault_) return 0;
  // What 0 gives is not known (the probe's answer has not come, or never
  // will): a blinking block found is put back as 0, which is one where 1 is
  // (xterm, mlterm) and the configured default where 1 may not be (kitty),
  // as before the style was asked for.
  if (!fromDefault_ && *found_ == kBlinkingBlock) return 0;
  return *found_;
}

std::string TerminalCursorStyle::Restore() const {
  return "\x1b[" + std::to_string(RestoreStyle()) + " q";
}

}  // namespace velko
