// What screen readers are told of appgen's screens, drawn by appgen's own
// code on the headless machine: each form found by its labels with the
// answers its fields show and the field under the cursor, the menu with its
// highlighted item, and other screens left to their readable lines.
#include "platform/web/screen_reading.h"

#include <gtest/gtest.h>

#include <string>

#include "appgen/dialogue/role_menu.h"
#include "appgen/dialogue/screen_images.h"
#include "appgen/dialogue/section_fields.h"
#include "appgen/toolkit/direct_screen_writer.h"
#include "platform/headless/headless_machine.h"
#include "platform/web/appgen_screen_reading.h"

namespace velko {
namespace {

TextScreenView ViewOf(const HeadlessMachine& machine) {
  TextScreenView view;
  view.cells = machine.DisplayedText();
  view.cursor = machine.GetCursorPosition();
  return view;
}

// An answer typed into a field, as the field editor draws it.
void TypeInto(HeadlessMachine& machine, const FieldSpec& field, const char* answer) {
  WriteAt(machine, static_cast<uint8_t>(field.column - 1), static_cast<uint8_t>(field.row - 1),
          kFormFieldStyle.textAttr, PascalString(answer));
}

void PutCursorOn(HeadlessMachine& machine, const FieldSpec& field, uint8_t offset = 0) {
  machine.SetCursorPosition(static_cast<uint8_t>(field.column - 1 + offset),
                            static_cast<uint8_t>(field.row - 1));
}

TEST(AppgenScreenReading, ThePersonalFormWithAnAnswerAndTheFieldBeingEdited) {
  HeadlessMachine machine;
  const SectionSpec& personal = SectionOf(Section::kPersonal);
  ShowImage(machine, personal.image);
  TypeInto(machine, personal.fields[1], "Ada");
  PutCursorOn(machine, personal.fields[1], 3);
  EXPECT_EQ(ReadAppgenScreen(ViewOf(machine)),
            R"({"kind":"form","fields":[)"
            R"({"label":"Handle","value":"","row":6,"column":23,"width":45},)"
            R"({"label":"Real Name","value":"Ada","row":7,"column":23,"width":45},)"
            R"({"label":"Voice Number","value":"","row":8,"column":23,"width":12},)"
            R"({"label":"Data Number","value":"","row":9,"column":23,"width":12},)"
            R"({"label":"City","value":"","row":10,"column":23,"width":45},)"
            R"({"label":"State","value":"","row":11,"column":23,"width":2},)"
            R"({"label":"Affiliations","value":"","row":12,"column":23,"width":45},)"
            R"({"label":"Comments","value":"","row":13,"column":23,"width":45},)"
            R"({"label":"Comments","value":"","row":14,"column":10,"width":58}],"current":1})");
}

TEST(AppgenScreenReading, EveryFormIsFoundByItsOwnLabels) {
  for (const SectionSpec& section : kSections) {
    HeadlessMachine machine;
    ShowImage(machine, section.image);
    PutCursorOn(machine, section.fields[0]);
    const std::string reading = ReadAppgenScreen(ViewOf(machine));
    std::string labels;
    for (const FieldSpec& field : section.fields) {
      if (field.screenLabel == nullptr) continue;
      labels = std::string(R"("label":")") + field.screenLabel + '"';
      EXPECT_NE(reading.find(labels), std::string::npos)
          << "image " << int{section.image} << ": " << field.screenLabel << " in " << reading;
    }
    EXPECT_NE(reading.find(R"("current":0})"), std::string::npos) << reading;
  }
}

TEST(AppgenScreenReading, AnswersAsTheFieldsShowThem) {
  HeadlessMachine machine;
  const SectionSpec& artist = SectionOf(Section::kArtist);
  ShowImage(machine, artist.image);
  // A typed fill dot is part of the answer, the fill after it is not; a
  // space inside an answer stays.
  TypeInto(machine, artist.fields[0], "Deluxe \xF9 Paint");
  // The VGA answer flipped to No: "No" drawn as the chosen word.
  const FieldSpec& vga = artist.fields[5];
  WriteAt(machine, static_cast<uint8_t>(vga.column - 1), static_cast<uint8_t>(vga.row - 1), 0x07,
          PascalString("Yes"));
  WriteAt(machine, static_cast<uint8_t>(vga.column + 3), static_cast<uint8_t>(vga.row - 1),
          kFormFieldStyle.textAttr, PascalString("No"));
  PutCursorOn(machine, vga);
  const std::string reading = ReadAppgenScreen(ViewOf(machine));
  EXPECT_NE(reading.find(R"({"label":"Program","value":"Deluxe ∙ Paint",)"), std::string::npos)
      << reading;
  EXPECT_NE(reading.find(R"({"label":"ANSi","value":"Yes",)"), std::string::npos) << reading;
  EXPECT_NE(reading.find(R"({"label":"VGA","value":"No","row":11,"column":23,"width":6})"),
            std::string::npos)
      << reading;
  EXPECT_NE(reading.find(R"("current":5})"), std::string::npos) << reading;
}

TEST(AppgenScreenReading, TheMenuWithItsHighlightedItem) {
  HeadlessMachine machine;
  ShowMenuBackdrop(machine);
  DrawRoleMenu(machine, 2);
  EXPECT_EQ(ReadAppgenScreen(ViewOf(machine)),
            R"({"kind":"menu","items":["Apply To Be A Site","Apply To Be An Artist",)"
            R"("Apply To Be A Coder","Apply To Be A Writer","Apply To Be A Courier",)"
            R"("Quit And Save"],"current":1,"row":8,"column":22,"width":36})");
}

TEST(ScreenReading, OtherScreensAreTheirReadableLines) {
  HeadlessMachine machine;
  ShowImage(machine, kTitleImage);
  EXPECT_EQ(ReadAppgenScreen(ViewOf(machine)), "");
  // Words are kept with their punctuation; line drawing, blocks, a lone
  // letter and runs of spaces are not.
  HeadlessMachine blank;
  WriteAt(blank, 0, 3, 0x07, PascalString("\xC9\xCD\xCD Program  Aborted... \xDB\xB1"));
  WriteAt(blank, 10, 5, 0x07, PascalString("\xB3 x \xB3"));
  WriteAt(blank, 2, 9, 0x07, PascalString("\"Z\x94\x89\" \\ ok"));
  EXPECT_EQ(ReadScreenLines(ViewOf(blank)),
            R"({"kind":"screen","lines":["Program Aborted...","\"Zöë\" \\ ok"]})");
}

}  // namespace
}  // namespace velko
