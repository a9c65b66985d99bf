// appgen's screens as a screen reader is told them: the form on the screen,
// found by its labels (the field tables'), with the answers its fields show
// and the field under the cursor; the role menu's items and the highlighted
// one. Other screens (the title, the end) are left to their readable lines.
#pragma once

#include <string>

#include "platform/web/screen_reading.h"

namespace velko {

// The reading (see screen_reading.h), or "" for a screen other than a form
// or the menu.
std::string ReadAppgenScreen(const TextScreenView& screen);

}  // namespace velko
