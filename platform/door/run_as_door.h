// The door platform's entry point: main() of a program started by a bulletin
// board hands its body to RunAsDoor, which gives it a PC whose screen and
// keyboard are the caller's terminal at the far end of the connection.
#pragma once

#include <functional>
#include <string>

#include "console/machine.h"
#include "platform/door/door_options.h"

namespace velko {

// Opens the connection that the options name, after checking it (and the
// drop file, and the directory to save in): a fault is one line on standard
// error under programName and exit code 1, before the caller sees anything.
// Then runs program on the door machine; Machine::Terminate ends the session
// and exits with the code. Never returns.
[[noreturn]] void RunAsDoor(const std::string& programName, const DoorOptions& options,
                            const std::function<void(Machine&)>& program);

}  // namespace velko
