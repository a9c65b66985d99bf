// Screens of a real appgen run, taken from the headless PC: what the
// applicant sees at a point of the dialogue, with the fields and the menu
// drawn over the picture.
#pragma once

#include <cstdint>
#include <vector>

namespace velko {

// The role menu as it first appears: a key at the title, Enter through the
// nine personal and nine affiliation fields. The 4000 cells (50 rows, of
// which a terminal shows 25) of character and attribute.
std::vector<uint8_t> RoleMenuScreen();

}  // namespace velko
