// Stand-ins for pieces that other branches deliver; removed when they land.
#include "appgen/dialogue/screen_images.h"
#include "appgen/services/ansi_device.h"
#include "appgen/toolkit/animated_prompt.h"
#include "appgen/toolkit/direct_screen_writer.h"
#include "appgen/toolkit/text_field_editor.h"
#include "appgen/toolkit/yes_no_selector.h"

namespace velko {
namespace {
FieldExit ExitOf(Console& console, uint8_t ch, bool& handled) {
  handled = true;
  if (ch == 13) return FieldExit::kEnter;
  if (ch == 27) return FieldExit::kEscape;
  if (ch == 9) return FieldExit::kTab;
  if (ch == 0) {
    const uint8_t scan = console.ReadKeyCode();
    if (scan == 15) return FieldExit::kShiftTab;
    if (scan == 72) return FieldExit::kUp;
    if (scan == 80) return FieldExit::kDown;
    if (scan == 75 || scan == 77) handled = false;
    return FieldExit::kNone;
  }
  handled = false;
  return FieldExit::kNone;
}
}  // namespace

FieldExit EditText(Console& console, uint8_t column, uint8_t row, PascalString& value,
                   uint8_t maxLength, uint8_t, uint8_t, uint8_t textAttr, FieldKind, uint8_t) {
  for (;;) {
    WriteAt(console.machine(), column - 1, row - 1, textAttr, value);
    const uint8_t ch = console.ReadKeyCode();
    bool handled = false;
    const FieldExit exit = ExitOf(console, ch, handled);
    if (exit != FieldExit::kNone) return exit;
    if (!handled && ch == 8 && !value.Empty()) value.Truncate(value.Length() - 1);
    if (!handled && ch >= 32 && value.Length() < maxLength) value.Append(ch);
  }
}

FieldExit EditYesNo(Console& console, uint8_t column, uint8_t row, uint8_t& flag) {
  for (;;) {
    WriteAt(console.machine(), column - 1, row - 1, 0x1F, PascalString(flag ? "Yes" : "No "));
    const uint8_t ch = console.ReadKeyCode();
    bool handled = false;
    const FieldExit exit = ExitOf(console, ch, handled);
    if (exit != FieldExit::kNone) return exit;
    if (ch == 0 && !handled) flag = flag ? 0 : 1;
    (void)handled;
  }
}

void StartPromptFrames(PromptFrames& frames) { frames.PromptFrameCount = 8; }
void PausePrompt(Console& console, AnsiDevice&, const PromptFrames&) {
  console.WaitForKey();
  if (console.ReadKeyCode() == 0) console.ReadKeyCode();
  console.SetForeground(7);
}

void ShowImage(Machine& machine, uint8_t number) {
  for (uint8_t row = 0; row < 25; ++row) {
    PascalString blank;
    for (int i = 0; i < 80; ++i) blank.Append(' ');
    WriteAt(machine, 0, row, 0x07, blank);
  }
  PascalString label("IMAGE ");
  label.Append(static_cast<uint8_t>('0' + number));
  WriteAt(machine, 0, 0, 0x07, label);
}
void ShowMenuBackdrop(Machine& machine) { ShowImage(machine, 9); }

}  // namespace velko
