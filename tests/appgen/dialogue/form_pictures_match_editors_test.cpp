// A form's picture shows each field exactly as its editor draws it when left
// empty (text) or at Yes: entering and leaving every field of every section
// on its freshly shown image changes no cell.
#include <gtest/gtest.h>

#include <vector>

#include "appgen/dialogue/screen_images.h"
#include "appgen/dialogue/section_fields.h"
#include "appgen/toolkit/text_field_editor.h"
#include "appgen/toolkit/yes_no_selector.h"
#include "console/console.h"
#include "console/runtime.h"
#include "platform/headless/headless_machine.h"

namespace velko {
namespace {

std::vector<uint16_t> Screen(const HeadlessMachine& machine) {
  std::vector<uint16_t> cells;
  for (uint8_t row = 0; row < 25; ++row) {
    for (uint8_t column = 0; column < 80; ++column) cells.push_back(machine.Cell(column, row));
  }
  return cells;
}

TEST(FormPicturesMatchEditors, EnteringAndLeavingAFieldChangesNoCell) {
  for (const SectionSpec& section : kSections) {
    for (const FieldSpec& field : section.fields) {
      HeadlessMachine machine;
      Runtime runtime(machine);
      Console console(machine, runtime);
      ShowImage(machine, section.image);
      const std::vector<uint16_t> before = Screen(machine);
      machine.PressKey('\r');
      RunHeadless(machine, [&] {
        if (field.editor == FieldEditor::kYesNo) {
          uint8_t flag = 1;
          EditYesNo(console, field.column, field.row, flag);
        } else {
          PascalString value;
          EditText(console, field.column, field.row, value, field.maxLength, field.kind,
                   kFormFieldStyle);
        }
      });
      EXPECT_EQ(Screen(machine), before) << "image " << int(section.image) << ", field at "
                                         << int(field.column) << "," << int(field.row);
    }
  }
}

}  // namespace
}  // namespace velko
