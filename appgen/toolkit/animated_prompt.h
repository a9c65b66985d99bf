// Stand-in until the pipe-code writer and prompt land.
#pragma once

#include <array>
#include <cstdint>

#include "appgen/services/ansi_device.h"
#include "console/console.h"
#include "console/pascal_string.h"

namespace velko {

inline constexpr uint8_t kPromptFrameCapacity = 100;

struct PromptFrames {
  std::array<PascalString, kPromptFrameCapacity> frames;
  uint8_t PromptFrameCount = 0;

  PascalString& Frame(uint8_t number) { return frames[static_cast<uint8_t>(number - 1)]; }
  const PascalString& Frame(uint8_t number) const {
    return frames[static_cast<uint8_t>(number - 1)];
  }
};

void StartPromptFrames(PromptFrames& frames);
void PausePrompt(Console& console, AnsiDevice& device, const PromptFrames& frames);

}  // namespace velko
