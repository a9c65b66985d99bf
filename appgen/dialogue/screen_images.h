// Every full screen of appgen is a compiled-in picture copied into the colour
// text buffer in one move: the title (image 1), the seven section forms
// (images 2 to 8) and the role menu's backdrop.
#pragma once

#include <cstdint>

#include "console/machine.h"

namespace velko {

inline constexpr uint8_t kTitleImage = 1;

// Copies image 1 to 8 to the screen; any other number copies nothing.
void ShowImage(Machine& machine, uint8_t number);

// Copies the role menu's backdrop to the screen.
void ShowMenuBackdrop(Machine& machine);

}  // namespace velko
