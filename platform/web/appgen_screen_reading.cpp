/*
 * Recovers the state of a form or menu from the characters and attributes on the text screen and
 * writes it as JSON. ReadAppgenScreen tries each section's form by its labels, then the menu, and
 * the matching reader collects values, places and the current entry. Field tables count rows and
 * columns from 1, while the screen and the JSON count from 0, hence the subtractions throughout.
 */
#include "platform/web/appgen_screen_reading.h"

#include "appgen/dialogue/role_menu.h"
#include "appgen/dialogue/section_fields.h"

namespace velko {
namespace {

// A Yes/No answer stands as "Yes/No", the chosen word drawn as a field's
// text.
constexpr uint8_t kYesNoWidth = 6;
// The N of "Yes/No" is its fifth character.
constexpr uint8_t kNoOffset = 4;

uint8_t FieldWidth(const FieldSpec& field) {
  return field.editor == FieldEditor::kYesNo ? kYesNoWidth : field.maxLength;
}

// Whether the label stands on the field's row before the field.
bool ShowsLabel(const TextScreenView& screen, const FieldSpec& field) {
  const std::string_view label = field.screenLabel;
  const uint8_t row = static_cast<uint8_t>(field.row - 1);
  // The label must end before the field, though it may touch it: for field.column 20 and a label
  // of 10, the last start tried is 9, which covers columns 9 to 18, and the field begins at 19.
  for (uint8_t column = 0; column + label.size() < field.column; ++column) {
    if (screen.Shows(column, row, label)) return true;
  }
  return false;
}

bool ShowsForm(const TextScreenView& screen, const SectionSpec& section) {
  for (const FieldSpec& field : section.fields) {
    // Fields without a label cannot tell forms apart and are passed over.
    if (field.screenLabel != nullptr && !ShowsLabel(screen, field)) return false;
  }
  return true;
}

// The answer as the field shows it (CP437): a text field's characters up to
// the last that is not the fill; a Yes/No field's chosen word.
std::string FieldAnswer(const TextScreenView& screen, const FieldSpec& field) {
  const uint8_t row = static_cast<uint8_t>(field.row - 1);
  const uint8_t column = static_cast<uint8_t>(field.column - 1);
  if (field.editor == FieldEditor::kYesNo) {
    // Only the first letter of "No" is looked at; with any other attribute there the answer is
    // Yes.
    const bool no =
        screen.Attribute(static_cast<uint8_t>(column + kNoOffset), row) == kFormFieldStyle.textAttr;
    return no ? "No" : "Yes";
  }
  std::string answer;
  // The length up to the last cell that is not fill. Cells of A, fill, B, fill, fill give 3, so
  // the fill between the letters stays in the answer.
  size_t used = 0;
  for (uint8_t i = 0; i < field.maxLength && column + i < TextScreenView::kColumns; ++i) {
    const uint8_t at = static_cast<uint8_t>(column + i);
    const uint8_t character = screen.Character(at, row);
    answer += static_cast<char>(character);
    // A typed fill character is drawn as text; the fill is not.
    const bool fill = character == kFormFieldStyle.fillChar &&
                      screen.Attribute(at, row) != kFormFieldStyle.textAttr;
    if (!fill) used = answer.size();
  }
  answer.resize(used);
  return answer;
}

// ,"row":R,"column":C,"width":W
void AppendPlace(std::string& json, int row, int column, int width) {
  json += R"(,"row":)";
  AppendJsonNumber(json, row);
  json += R"(,"column":)";
  AppendJsonNumber(json, column);
  json += R"(,"width":)";
  AppendJsonNumber(json, width);
}

// The cell just after the field counts as well: a field of width 6 at column 10 takes the cursor
// from column 10 to 16.
bool UnderCursor(const TextScreenView& screen, const FieldSpec& field) {
  const unsigned column = field.column - 1u;
  return screen.cursor.row == field.row - 1u && screen.cursor.column >= column &&
         screen.cursor.column <= column + FieldWidth(field);
}

std::string ReadForm(const TextScreenView& screen, const SectionSpec& section) {
  std::string json = R"({"kind":"form","fields":[)";
  int current = -1;
  // The second comment line goes under the first one's label.
  const char* label = "";
  for (size_t i = 0; i < section.fields.size(); ++i) {
    const FieldSpec& field = section.fields[i];
    if (field.screenLabel != nullptr) label = field.screenLabel;
    if (i > 0) json += ',';
    json += R"({"label":)";
    AppendJsonText(json, label);
    json += R"(,"value":)";
    AppendJsonText(json, FieldAnswer(screen, field));
    AppendPlace(json, field.row - 1, field.column - 1, FieldWidth(field));
    json += '}';
    // The first match is kept, as that extra cell could belong to a neighbouring field too. With
    // no match, current stays -1.
    if (current < 0 && UnderCursor(screen, field)) current = static_cast<int>(i);
  }
  json += R"(],"current":)";
  AppendJsonNumber(json, current);
  json += '}';
  return json;
}

bool ShowsMenu(const TextScreenView& screen) {
  for (uint8_t item = 1; item <= kRoleMenuItems; ++item) {
    // Items count from 1, so item 1 stands on the row below the title, while its text has index 0.
    if (!screen.Shows(kRoleMenuColumn, static_cast<uint8_t>(kRoleMenuTitleRow + item),
                      kRoleMenuItemTexts[item - 1])) {
      return false;
    }
  }
  return true;
}

std::string ReadMenu(const TextScreenView& screen) {
  std::string json = R"({"kind":"menu","items":[)";
  int current = -1;
  for (uint8_t item = 1; item <= kRoleMenuItems; ++item) {
    if (item > 1) json += ',';
    AppendJsonText(json, kRoleMenuItemTexts[item - 1]);
    const uint8_t row = static_cast<uint8_t>(kRoleMenuTitleRow + item);
    if (screen.Attribute(kRoleMenuColumn, row) == kRoleMenuSelectedAttribute) current = item - 1;
  }
  json += R"(],"current":)";
  AppendJsonNumber(json, current);
  // Only the first item's place is given; the item with index n stands n rows further down.
  AppendPlace(json, kRoleMenuTitleRow + 1, kRoleMenuColumn, kRoleMenuLineWidth);
  json += '}';
  return json;
}

}  // namespace

std::string ReadAppgenScreen(const TextScreenView& screen) {
  // The first section in table order whose labels all show wins, so the order of kSections decides
  // between forms that share labels.
  for (const SectionSpec& section : kSections) {
    if (ShowsForm(screen, section)) return ReadForm(screen, section);
  }
  if (ShowsMenu(screen)) return ReadMenu(screen);
  return "";
}

}  // namespace velko
