/*
 * Runs the whole program once: services, animated title, then a loop that edits one field at a
 * time. Each edit reports how the field was left, NextField turns that into the next field or the
 * role menu, and the menu leads to another form or to saving. Answers, cursor shape, palette and
 * previous exit hook are members, shared by the loop and the two endings.
 */
#include "appgen/dialogue/application_generator.h"

#include "appgen/dialogue/application_file.h"
#include "appgen/dialogue/field_navigation.h"
#include "appgen/dialogue/role_menu.h"
#include "appgen/dialogue/screen_images.h"
#include "appgen/dialogue/tagline_picker.h"
#include "appgen/toolkit/text_field_editor.h"
#include "appgen/toolkit/yes_no_selector.h"

namespace velko {
namespace {

constexpr uint8_t kFullLevel = 63;

}  // namespace

// Members initialise in declaration order, which must keep the runtime before the console and the
// console before the ANSI device, since each is handed to the next.
ApplicationGenerator::ApplicationGenerator(Machine& machine)
    : machine_(machine),
      runtime_(machine),
      console_(machine, runtime_),
      ansiDevice_(console_),
      exitList_(runtime_) {}

void ApplicationGenerator::StartServices() {
  ansiDevice_.StartAnsiDevice();
  StartPromptFrames(promptFrames_);
  InstallExitList(exitList_);
  StartSampleDriver(sampleDriver_, machine_, exitList_);
}

void ApplicationGenerator::Run() {
  StartServices();

  console_.ClearScreen();
  PickTagline(machine_, promptFrames_);
  savedCursorShape_ = HideCursor(machine_);
  // Read before the new hook goes in, because both endings put this one back; read afterwards it
  // would be AbortHandler itself.
  savedExitHook_ = runtime_.ExitHook();
  runtime_.SetExitHook(BindProcedure<&ApplicationGenerator::AbortHandler>(*this));
  SavePalette(machine_, savedPalette_);
  FadePalette(machine_, savedPalette_, kFullLevel);
  console_.SetForeground(pc_colour::kLightGrey);
  console_.SetBackground(pc_colour::kBlack);
  ShowImage(machine_, kTitleImage);
  PausePrompt(console_, ansiDevice_, promptFrames_);
  console_.ClearScreen();
  RunDialogue();
}

FieldExit ApplicationGenerator::EditField(FieldPosition at) {
  const FieldSpec& field = SectionOf(at.section).fields[at.field - 1];
  if (field.editor == FieldEditor::kYesNo) {
    return EditYesNo(console_, field.column, field.row, answers_.Flag(at));
  }
  return EditText(console_, field.column, field.row, answers_.Text(at), field.maxLength, field.kind,
                  kFormFieldStyle);
}

void ApplicationGenerator::RunDialogue() {
  ShowImage(machine_, SectionOf(Section::kPersonal).image);
  answers_.SetAllYesNoToYes();
  SetCursorShape(machine_, savedCursorShape_);
  FieldPosition at{Section::kPersonal, 1};
  for (;;) {
    const FieldTransition next = NextField(at, EditField(at));
    switch (next.kind) {
      case FieldTransition::Kind::kSame:
        break;
      case FieldTransition::Kind::kField:
        if (next.image != 0) ShowImage(machine_, next.image);
        at = next.target;
        break;
      case FieldTransition::Kind::kRoleMenu: {
        const uint8_t item = RunRoleMenu(console_);
        // Must be tested before RoleOfMenuItem, whose table ends at item 5. NormalEnd does not
        // return, and a failed save ends through AbortHandler, so "Application Saved!" appears
        // only after a completed file.
        if (item == kQuitAndSave) {
          SaveApplication(machine_, runtime_, answers_);
          NormalEnd();
        }
        at = FieldPosition{RoleOfMenuItem(item), 1};
        ShowImage(machine_, SectionOf(at.section).image);
        break;
      }
    }
  }
}

void ApplicationGenerator::NormalEnd() {
  SetCursorShape(machine_, savedCursorShape_);
  console_.ClearScreen();
  console_.Output().WriteLine("Application Saved!");
  // Without this, EndProgram would run AbortHandler and a successful save would finish with
  // "Program Aborted...".
  runtime_.SetExitHook(savedExitHook_);
  runtime_.EndProgram(0);
}

void ApplicationGenerator::AbortHandler() {
  console_.ClearScreen();
  FadePalette(machine_, savedPalette_, kFullLevel);
  SetCursorShape(machine_, savedCursorShape_);
  console_.SetForeground(pc_colour::kLightGrey);
  console_.Output().Write("Program Aborted...");
  runtime_.SetExitHook(savedExitHook_);
  runtime_.EndProgram(0);
}

}  // namespace velko
