#include "appgen/dialogue/field_navigation.h"

namespace velko {
namespace {

constexpr uint8_t kFirstField = 1;
constexpr uint8_t kLastField = kFieldsPerSection;

constexpr FieldTransition Same() { return FieldTransition{}; }
constexpr FieldTransition To(Section section, uint8_t field, uint8_t image = 0) {
  return FieldTransition{FieldTransition::Kind::kField, FieldPosition{section, field}, image};
}
constexpr FieldTransition RoleMenu() {
  return FieldTransition{FieldTransition::Kind::kRoleMenu, FieldPosition{}, 0};
}

}  // namespace

FieldTransition NextField(FieldPosition at, FieldExit exit) {
  const bool forward =
      exit == FieldExit::kEnter || exit == FieldExit::kTab || exit == FieldExit::kDown;
  const bool backward = exit == FieldExit::kShiftTab || exit == FieldExit::kUp;
  if (!forward && !backward) return Same();  // Escape never leaves a field

  const Section section = at.section;
  if (backward) {
    if (at.field > kFirstField) return To(section, static_cast<uint8_t>(at.field - 1));
    // The only way back across sections: from the first affiliation to the
    // second personal comment line, on a freshly drawn personal form.
    if (section == Section::kAffiliations) {
      return To(Section::kPersonal, kLastField, SectionOf(Section::kPersonal).image);
    }
    return Same();
  }
  if (at.field < kLastField) return To(section, static_cast<uint8_t>(at.field + 1));
  if (section == Section::kPersonal) {
    return To(Section::kAffiliations, kFirstField, SectionOf(Section::kAffiliations).image);
  }
  // The last field of the affiliations and of every role is left only with
  // Enter, into the menu.
  return exit == FieldExit::kEnter ? RoleMenu() : Same();
}

}  // namespace velko
