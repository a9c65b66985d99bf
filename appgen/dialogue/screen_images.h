// Stand-in until the screen images land.
#pragma once

#include <cstdint>

#include "console/machine.h"

namespace velko {

void ShowImage(Machine& machine, uint8_t number);
void ShowMenuBackdrop(Machine& machine);

}  // namespace velko
