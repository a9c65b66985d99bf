/*
 * Checks NextField against a written-out table for seven sections of nine fields and six exit
 * keys. Fields that behave alike form one class, listed by Fields; Expected turns the class's
 * entry for a key into the transition that NextField must return from that position.
 */
#include "appgen/dialogue/field_navigation.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace velko {
namespace {

// What the navigation table names for one field and one exit key.
enum class Goes { kSame, kNext, kPrevious, kToAffiliationsOnImage3, kToPersonal9OnImage2, kMenu };

// This order is also the column order of goes, which the test loop joins by index.
constexpr std::array<FieldExit, 6> kExits = {FieldExit::kEnter, FieldExit::kEscape,
                                             FieldExit::kTab,   FieldExit::kShiftTab,
                                             FieldExit::kUp,    FieldExit::kDown};

struct FieldClass {
  const char* name;
  std::vector<FieldPosition> fields;
  std::array<Goes, 6> goes;  // Enter, Escape, Tab, Shift-Tab, Up, Down
};

// Both ends are included, and each section contributes the same range.
std::vector<FieldPosition> Fields(std::initializer_list<Section> sections, uint8_t from,
                                  uint8_t to) {
  std::vector<FieldPosition> fields;
  for (Section section : sections) {
    for (uint8_t field = from; field <= to; ++field) fields.push_back({section, field});
  }
  return fields;
}

FieldTransition Expected(FieldPosition at, Goes goes) {
  using Kind = FieldTransition::Kind;
  switch (goes) {
    case Goes::kSame:
      // A default FieldTransition is the answer for staying put.
      return FieldTransition{};
    case Goes::kNext:
      // The last number is the image to show, 0 for a move that stays within a section.
      return {Kind::kField, {at.section, static_cast<uint8_t>(at.field + 1)}, 0};
    case Goes::kPrevious:
      return {Kind::kField, {at.section, static_cast<uint8_t>(at.field - 1)}, 0};
    case Goes::kToAffiliationsOnImage3:
      return {Kind::kField, {Section::kAffiliations, 1}, 3};
    case Goes::kToPersonal9OnImage2:
      return {Kind::kField, {Section::kPersonal, 9}, 2};
    case Goes::kMenu:
      return {Kind::kRoleMenu, {}, 0};
  }
  // Reached by none of the listed values; it gives a return path after a switch without a default.
  return {};
}

TEST(FieldNavigation, EveryFieldClassAndEveryExitKey) {
  using enum Goes;
  const auto roles = {Section::kSite, Section::kArtist, Section::kCoder, Section::kWriter,
                      Section::kCourier};
  // Sections differ only at their first and last fields: the personal form leads on to the
  // affiliations and back, while a role's first field has no way back and its last leaves for the
  // menu on Enter alone.
  const std::vector<FieldClass> table = {
      {"personal 1",
       Fields({Section::kPersonal}, 1, 1),
       {kNext, kSame, kNext, kSame, kSame, kNext}},
      {"personal, affiliations and roles 2-8",
       Fields({Section::kPersonal, Section::kAffiliations, Section::kSite, Section::kArtist,
               Section::kCoder, Section::kWriter, Section::kCourier},
              2, 8),
       {kNext, kSame, kNext, kPrevious, kPrevious, kNext}},
      {"personal 9",
       Fields({Section::kPersonal}, 9, 9),
       {kToAffiliationsOnImage3, kSame, kToAffiliationsOnImage3, kPrevious, kPrevious,
        kToAffiliationsOnImage3}},
      {"affiliations 1",
       Fields({Section::kAffiliations}, 1, 1),
       {kNext, kSame, kNext, kToPersonal9OnImage2, kToPersonal9OnImage2, kNext}},
      {"affiliations 9",
       Fields({Section::kAffiliations}, 9, 9),
       {kMenu, kSame, kSame, kPrevious, kPrevious, kSame}},
      {"role 1", Fields(roles, 1, 1), {kNext, kSame, kNext, kSame, kSame, kNext}},
      {"role 9", Fields(roles, 9, 9), {kMenu, kSame, kSame, kPrevious, kPrevious, kSame}},
  };
  size_t checked = 0;
  for (const FieldClass& fieldClass : table) {
    for (FieldPosition at : fieldClass.fields) {
      for (size_t e = 0; e < kExits.size(); ++e) {
        EXPECT_EQ(NextField(at, kExits[e]), Expected(at, fieldClass.goes[e]))
            << fieldClass.name << ": section " << int(at.section) << " field " << int(at.field)
            << " exit " << int(kExits[e]);
        ++checked;
      }
    }
  }
  // The classes hold 1 + 49 + 1 + 1 + 1 + 5 + 5 = 63 fields, giving 378 checks. A class dropped
  // from the table would otherwise go unnoticed.
  EXPECT_EQ(checked, 7u * 9u * 6u);  // every field of every section was covered
}

}  // namespace
}  // namespace velko
