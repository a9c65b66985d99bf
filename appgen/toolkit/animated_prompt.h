// Stand-in until the pipe-code writer and prompt land.
#pragma once

#include <array>
#include <cstdint>

#include "appgen/services/ansi_device.h"
#include "console/console.h"
#include "console/pascal_string.h"

namespace velko {

struct PromptFrames {
  static constexpr uint8_t kCapacity = 100;
  std::array<PascalString, kCapacity> frames{};
  uint8_t count = 0;
};

void StartPromptFrames(PromptFrames& frames);
void PausePrompt(Console& console, AnsiDevice& device, const PromptFrames& frames);

}  // namespace velko
