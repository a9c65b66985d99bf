// The application file: every answer of every section under its label, 71
// CP437 lines ended by CR LF, named after the first eight characters of the
// handle with ".VLK", in the current directory.
#pragma once

#include <cstdint>

#include "appgen/dialogue/answers.h"
#include "console/machine.h"
#include "console/pascal_string.h"
#include "console/runtime.h"

namespace velko {

inline constexpr uint8_t kApplicationLineCount = 71;

// "Yes" for a non-zero flag, "No" for zero.
const char* YesNoText(uint8_t flag);

// The handle's first eight characters followed by ".VLK", nothing else done.
PascalString ApplicationFileName(const Answers& answers);

// Line number (1 to 71) of the file, without its line end.
PascalString ApplicationLine(const Answers& answers, uint8_t lineNumber);

// Creates (or replaces) the file and writes all its lines. Any failure of
// the file operations is a run-time failure with the DOS error number, which
// ends the program; the function returns only when the file is complete and
// closed.
void SaveApplication(Machine& machine, Runtime& runtime, const Answers& answers);

}  // namespace velko
