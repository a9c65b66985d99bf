// The web platform's entry point: main() of a program hands its body to
// RunInBrowser, which gives it a PC whose screen, keyboard, timer and
// speaker are the web page's.
#pragma once

#include <functional>

#include "console/machine.h"
#include "platform/web/screen_reading.h"

namespace velko {

// Runs program on the web machine; a program that returns ends normally
// with code 0. The page learns of the end and keeps the last picture.
// reading tells screen readers what the program's screens are (none: the
// screen's readable lines). Never returns.
[[noreturn]] void RunInBrowser(const std::function<void(Machine&)>& program,
                               ScreenReading reading = nullptr);

}  // namespace velko
