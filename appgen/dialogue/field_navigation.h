// Which field the dialogue edits next, given the field just left and how it
// was left. A pure function of the two, so the whole table can be checked.
#pragma once

#include <cstdint>

#include "appgen/dialogue/answers.h"
#include "appgen/toolkit/field_codes.h"

namespace velko {

struct FieldTransition {
  enum class Kind : uint8_t {
    kSame,      // edit the same field again at once
    kField,     // edit target, after showing image when it is not 0
    kRoleMenu,  // hand over to the role menu
  };
  Kind kind = Kind::kSame;
  FieldPosition target;
  uint8_t image = 0;
  constexpr bool operator==(const FieldTransition&) const = default;
};

FieldTransition NextField(FieldPosition at, FieldExit exit);

}  // namespace velko
