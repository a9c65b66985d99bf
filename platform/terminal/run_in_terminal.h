// The terminal platform's entry point: main() of a program hands its body to
// RunInTerminal, which gives it a PC whose screen, keyboard, timer and
// speaker are the user's terminal and sound device.
#pragma once

#include <functional>
#include <string>

#include "console/machine.h"

namespace velko {

// Opens /dev/tty (without one: one line on standard error, exit code 1), puts
// it into raw mode, starts the renderer, the key decoder, the signal handling
// and the sound, and runs program on the terminal machine. Machine::Terminate
// shows the final picture, restores the terminal, prints a report (if any)
// on standard error and exits with the code; a program that returns ends
// normally with code 0. Every line on standard error starts with
// programName. Never returns.
//
// Opening the sound device loads the sound libraries (milliseconds, and
// about 3 MB of memory) and on a sound server takes tens of milliseconds. A
// program that plays tones opens it after its first frame, off its own
// thread, so that the first tone is on time; one that seldom sounds leaves
// the opening to its first tone and never pays for it otherwise.
enum class SoundDeviceOpening { kAtFirstTone, kAfterFirstFrame };
[[noreturn]] void RunInTerminal(const std::string& programName,
                                const std::function<void(Machine&)>& program,
                                SoundDeviceOpening opening = SoundDeviceOpening::kAtFirstTone);

}  // namespace velko
