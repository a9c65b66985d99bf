// Stand-ins for pieces that other branches deliver; removed when they land.
#include "appgen/dialogue/screen_images.h"
#include "appgen/services/ansi_device.h"
#include "appgen/toolkit/animated_prompt.h"
#include "appgen/toolkit/direct_screen_writer.h"

namespace velko {

void StartPromptFrames(PromptFrames& frames) { frames.PromptFrameCount = 8; }
void PausePrompt(Console& console, AnsiDevice&, const PromptFrames&) {
  console.WaitForKey();
  // A first code of 0 marks an extended key, and its scan code must be consumed too or it would
  // pass for the next key.
  if (console.ReadKeyCode() == 0) console.ReadKeyCode();
  console.SetForeground(7);
}

// The label takes a single digit character, so number must be 0 to 9: 9 gives '0' + 9, shown as
// IMAGE 9.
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
