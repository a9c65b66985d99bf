// Stand-in until the screen images land.
#pragma once

#include <cstdint>

#include "console/machine.h"

namespace velko {

inline constexpr uint8_t kTitleImage = 1;
inline constexpr uint8_t kLastImage = 8;

void ShowImage(Machine& machine, uint8_t number);
void ShowMenuBackdrop(Machine& machine);

}  // namespace velko
