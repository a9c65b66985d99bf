// The whole loader program on a machine: the run-time and console start-up,
// the intro, and the normal end with exit code 0. main() hands it the
// terminal's machine; tests hand it a headless one.
#pragma once

#include "console/machine.h"

namespace velko {

[[noreturn]] void RunLoader(Machine& machine);

}  // namespace velko
