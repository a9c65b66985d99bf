// The seven sections of the application and their fields: where each field
// stands on its form, how long it is, what it accepts and under which label
// its answer goes into the application file. The forms' pictures and the
// dialogue are both built from these tables.
#pragma once

#include <array>
#include <cstdint>

#include "appgen/toolkit/field_codes.h"

namespace velko {

// Decides which editor EditField runs, which array of Answers holds the answer and whether the
// file line gets the text or Yes/No.
enum class FieldEditor : uint8_t { kText, kYesNo };

struct FieldSpec {
  const char* screenLabel;  // nullptr for the second comment line
  FieldEditor editor;
  uint8_t column;  // 1-based, as the editors take them
  uint8_t row;
  uint8_t maxLength;      // text fields only
  FieldKind kind;         // text fields only
  const char* fileLabel;  // nullptr: the answer is written alone on its line
};

// The values index kSections and both arrays of Answers, so a change of order here must be made in
// kSections too. The order of the blocks in the file is set apart from this, in kFileBlocks.
enum class Section : uint8_t {
  kPersonal,
  kAffiliations,
  kSite,
  kArtist,
  kCoder,
  kWriter,
  kCourier
};

// How every text field of the forms is drawn: white text on blue, a blue
// fill of small dots (0xF9), the cell under the editing cursor light blue on
// blue.
inline constexpr FieldStyle kFormFieldStyle{0x17, 0x19, 0x1F, 0xF9};

inline constexpr uint8_t kSectionCount = 7;
// Navigation, storage and the file layout all build on this count. The file has 2 opening lines
// and 7 blocks of 9 lines with 6 empty lines between them, 2 + 63 + 6 = 71, so a change to either
// count also changes kApplicationLineCount.
inline constexpr uint8_t kFieldsPerSection = 9;

// Carries its own section value so that a loop over kSections, as in SetAllYesNoToYes, knows which
// row of the answers it is at.
struct SectionSpec {
  Section section;
  // Not derivable from the section's index: kSite has index 2 but image 8.
  uint8_t image;  // the form's picture, 2 to 8
  std::array<FieldSpec, kFieldsPerSection> fields;
};

namespace section_fields_detail {
// Fixes the column at 24. A full text of 45 characters ends in column 68, the same right edge as
// the affiliations (16 + 53 - 1) and the second comment line (11 + 58 - 1).
constexpr FieldSpec Text(const char* label, uint8_t row, uint8_t maxLength, FieldKind kind,
                         const char* fileLabel) {
  return FieldSpec{label, FieldEditor::kText, 24, row, maxLength, kind, fileLabel};
}
// The length 0 and the kind only fill the slots; EditField passes neither to EditYesNo.
constexpr FieldSpec YesNo(const char* label, uint8_t row, const char* fileLabel) {
  return FieldSpec{label, FieldEditor::kYesNo, 24, row, 0, FieldKind::kText, fileLabel};
}
constexpr FieldSpec Affiliation(const char* label, uint8_t row, const char* fileLabel) {
  return FieldSpec{label, FieldEditor::kText, 16, row, 53, FieldKind::kText, fileLabel};
}
// Shared by every section but the affiliations, as field 8 on row 14, with kSecondCommentLine as
// field 9 on row 15.
inline constexpr FieldSpec kComments =
    FieldSpec{"Comments", FieldEditor::kText, 24, 14, 45, FieldKind::kText, "Comments: "};
// Having no file label, its answer stands alone on the line after "Comments: ".
inline constexpr FieldSpec kSecondCommentLine =
    FieldSpec{nullptr, FieldEditor::kText, 11, 15, 58, FieldKind::kText, nullptr};
}  // namespace section_fields_detail

// Indexed by Section.
inline constexpr std::array<SectionSpec, kSectionCount> kSections = [] {
  using namespace section_fields_detail;
  constexpr FieldKind kAny = FieldKind::kText;
  // A field's place in its list is its number less 1, and other code relies on those numbers.
  // ApplicationFileName takes field 1 of kPersonal as the handle, and kFileBlocks lists fields by
  // number: City, field 5, is written as the third line of its block. Moving an entry therefore
  // means changing those places too. In each section field n stands on row n + 6.
  return std::array<SectionSpec, kSectionCount>{{
      {Section::kPersonal,
       2,
       {{Text("Handle", 7, 45, kAny, "Handle: "), Text("Real Name", 8, 45, kAny, "Real Name: "),
         Text("Voice Number", 9, 12, FieldKind::kAsciiText, "Voice Number: "),
         Text("Data Number", 10, 12, FieldKind::kAsciiText, "Data Number: "),
         Text("City", 11, 45, kAny, "City: "),
         Text("State", 12, 2, FieldKind::kUpperLetters, "State: "),
         Text("Affiliations", 13, 45, kAny, "Affils: "), kComments, kSecondCommentLine}}},
      {Section::kAffiliations,
       3,
       {{Affiliation("iCE", 7, "iCE: "), Affiliation("ACiD", 8, "ACiD: "),
         Affiliation("CiA", 9, "CiA: "), Affiliation("RZR", 10, "RZR: "),
         Affiliation("THG", 11, "THG: "), Affiliation("TDT", 12, "TDT: "),
         Affiliation("PTG", 13, "PTG: "), Affiliation("FLT", 14, "FLT: "),
         Affiliation("TGT", 15, "TGT: ")}}},
      {Section::kSite,
       8,
       {{Text("Board Name", 7, 45, kAny, "BBS Name: "),
         Text("Board Affils", 8, 45, kAny, "BBS Affils: "),
         Text("Board Nets", 9, 45, kAny, "Nets: "), Text("SysOp Handle", 10, 45, kAny, "SysOp: "),
         Text("Oldest Files", 11, 3, FieldKind::kDigits, "Age Of Files: "),
         Text("# Of Users", 12, 3, FieldKind::kDigits, "Number Of Users: "),
         YesNo("LD Callers", 13, "LD Callers: "), kComments, kSecondCommentLine}}},
      {Section::kArtist,
       4,
       {{Text("Program", 7, 45, kAny, "Program: "), Text("Experience", 8, 45, kAny, "Experience: "),
         Text("# Per Month", 9, 45, kAny, "Number Per Month: "),
         Text("Rating, 1-10", 10, 2, FieldKind::kDigits, "Rating: "), YesNo("ANSi", 11, "ANSi: "),
         YesNo("VGA", 12, "VGA: "), YesNo("RIP", 13, "RiP: "), kComments, kSecondCommentLine}}},
      {Section::kCoder,
       6,
       {{Text("Experience", 7, 45, kAny, "Experience: "),
         Text("Rating, 1-10", 8, 2, FieldKind::kDigits, "Rating: "),
         Text("Languages", 9, 45, kAny, "Language: "), YesNo("Graphics", 10, "Graphics: "),
         YesNo("Sound", 11, "Sound: "), YesNo("COM Routines", 12, "Comm Routines: "),
         YesNo("Loaders", 13, "Loaders: "), kComments, kSecondCommentLine}}},
      {Section::kWriter,
       5,
       {{Text("Experience", 7, 45, kAny, "Experience: "),
         Text("# Per Month", 8, 45, kAny, "Number Per Month: "),
         Text("Rating, 1-10", 9, 2, FieldKind::kDigits, "Rating: "),
         Text("Red Box", 10, 45, kAny, "Red Box: "), Text("Beige Box", 11, 45, kAny, "Beige Box: "),
         Text("ESS", 12, 45, kAny, "ESS: "), Text("PBX", 13, 45, kAny, "PBX: "), kComments,
         kSecondCommentLine}}},
      {Section::kCourier,
       7,
       {{Text("Best Board 1", 7, 45, kAny, "BBS #1: "),
         Text("Best Board 2", 8, 45, kAny, "BBS #2: "),
         Text("Best Board 3", 9, 45, kAny, "BBS #3: "),
         Text("Days To Send", 10, 2, FieldKind::kDigits, "Days To Send: "),
         YesNo("Phreak Calls", 11, "Phreak: "), YesNo("Call LD", 12, "LD Calls: "),
         YesNo("Use PBX's", 13, "Use PBX's: "), kComments, kSecondCommentLine}}},
  }};
}();

// Looks up by position alone and does not compare the entry's own section value, so an entry out
// of enum order would give the wrong form without any error.
constexpr const SectionSpec& SectionOf(Section section) {
  return kSections[static_cast<uint8_t>(section)];
}

}  // namespace velko
