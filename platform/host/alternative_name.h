// The names a file takes when the one it was given is already used and must
// be kept (two callers of a bulletin board applying under the same handle):
// DOS's short-name pattern, the base cut so that "~" and the number fit in
// its eight characters, the extension kept. For "NYX.VLK": "NYX~1.VLK",
// "NYX~2.VLK", ...; for "ABCDEFGH.VLK": "ABCDEF~1.VLK", ..., "ABCDE~10.VLK".
#pragma once

#include "console/pascal_string.h"

namespace velko {

// The highest number AlternativeName is asked for.
inline constexpr unsigned kMostAlternativeNames = 9999;

// The number-th alternative (1 to kMostAlternativeNames) of a DOS name: the
// part before its last dot (the whole name when it has none) is the base.
PascalString AlternativeName(const PascalString& name, unsigned number);

}  // namespace velko
