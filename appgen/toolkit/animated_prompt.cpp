#include "appgen/toolkit/animated_prompt.h"

#include "appgen/toolkit/pipe_code_writer.h"

namespace velko {
namespace {

// Five dots on each side of the word: a white "°" (0xF8) between two light
// blue "∙" (0xF9) over dark blue "·" (0xFA), moving one cell per frame.
constexpr const char* kFrameP =
    "|09\xF9|15\xF8|09\xF9|01\xFA|01\xFA |14P|15A|07USi|15N|14G "
    "|09\xF9|15\xF8|09\xF9|01\xFA|01\xFA";
constexpr const char* kFrameQ =
    "|01\xFA|09\xF9|15\xF8|09\xF9|01\xFA |14P|15A|07USi|15N|14G "
    "|01\xFA|09\xF9|15\xF8|09\xF9|01\xFA";
constexpr const char* kFrameR =
    "|01\xFA|01\xFA|09\xF9|15\xF8|09\xF9 |14P|15A|07USi|15N|14G "
    "|01\xFA|01\xFA|09\xF9|15\xF8|09\xF9";

constexpr uint16_t kFrameTimeMs = 100;

}  // namespace

void StartPromptFrames(PromptFrames& frames) {
  const char* const sequence[8] = {kFrameP, kFrameQ, kFrameR, kFrameQ,
                                   kFrameP, kFrameQ, kFrameR, kFrameQ};
  for (uint8_t k = 1; k <= 8; ++k) frames.Frame(k) = PascalString(sequence[k - 1]);
  frames.frameCount = 8;
}

void PausePrompt(Console& console, AnsiDevice& device, const PromptFrames& frames) {
  const uint8_t bottomRow = console.WindowBottomRight().row;
  uint8_t k = 0;
  do {
    ++k;
    const PascalString& frame = frames.Frame(k);
    // Centred on the bottom row; a frame too long to centre gives column 0 or
    // less, which GotoXY ignores, and is written where the cursor stands.
    const int column = 40 - PipedLength(frame) / 2;
    console.GotoXY(column < 1 ? 0 : static_cast<uint8_t>(column),
                   static_cast<uint8_t>(bottomRow + 1));
    WritePiped(console, device, frame);
    // The table has 100 frames: a count beyond it, or 0, starts over there.
    if (k == frames.frameCount || k == kPromptFrameCapacity) k = 0;
    console.DelayMs(kFrameTimeMs);
  } while (!console.KeyWaiting());
  if (console.ReadKeyCode() == 0) console.ReadKeyCode();
  console.SetForeground(pc_colour::kLightGrey);
}

}  // namespace velko
