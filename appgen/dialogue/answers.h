// The applicant's answers: one text answer per text field and one Yes/No flag
// per Yes/No field of every section, kept for the whole run.
#pragma once

#include <array>
#include <cstdint>

#include "appgen/dialogue/section_fields.h"
#include "console/pascal_string.h"

namespace velko {

// A field of a section; field numbers count from 1 as on the forms.
struct FieldPosition {
  Section section = Section::kPersonal;
  uint8_t field = 1;
  constexpr bool operator==(const FieldPosition&) const = default;
};

struct Answers {
  // Every flag Yes, as the forms show them before anything is chosen.
  void SetAllYesNoToYes() {
    for (const SectionSpec& form : kSections) {
      for (uint8_t i = 0; i < kFieldsPerSection; ++i) {
        if (form.fields[i].editor == FieldEditor::kYesNo) {
          flags[static_cast<uint8_t>(form.section)][i] = 1;
        }
      }
    }
  }

  PascalString& Text(FieldPosition at) {
    return text[static_cast<uint8_t>(at.section)][at.field - 1];
  }
  const PascalString& Text(FieldPosition at) const {
    return text[static_cast<uint8_t>(at.section)][at.field - 1];
  }
  uint8_t& Flag(FieldPosition at) { return flags[static_cast<uint8_t>(at.section)][at.field - 1]; }
  uint8_t Flag(FieldPosition at) const {
    return flags[static_cast<uint8_t>(at.section)][at.field - 1];
  }

  // Indexed by section, then field number - 1. A slot of the other editor's
  // kind is unused.
  std::array<std::array<PascalString, kFieldsPerSection>, kSectionCount> text{};
  std::array<std::array<uint8_t, kFieldsPerSection>, kSectionCount> flags{};
};

}  // namespace velko
