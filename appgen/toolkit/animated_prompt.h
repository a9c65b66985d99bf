// The animated prompt: frames written with pipe codes, one after another,
// centred on the bottom row, until a key is pressed.
#pragma once

#include <array>
#include <cstdint>

#include "appgen/services/ansi_device.h"
#include "console/console.h"
#include "console/pascal_string.h"

namespace velko {

inline constexpr uint8_t kPromptFrameCapacity = 100;

// The prompt's frames, numbered from 1; PausePrompt shows frames 1 to
// frameCount.
struct PromptFrames {
  std::array<PascalString, kPromptFrameCapacity> frames;
  uint8_t frameCount = 0;

  PascalString& Frame(uint8_t number) { return frames[static_cast<uint8_t>(number - 1)]; }
  const PascalString& Frame(uint8_t number) const {
    return frames[static_cast<uint8_t>(number - 1)];
  }
};

// Fills frames 1 to 8 with the default "PAUSiNG" animation and sets the
// count to 8.
void StartPromptFrames(PromptFrames& frames);

// Shows the frames every 100 ms until a key waits, consumes that key (both
// codes of an extended key), then sets foreground 7.
void PausePrompt(Console& console, AnsiDevice& device, const PromptFrames& frames);

}  // namespace velko
