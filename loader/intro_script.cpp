/*
 * Turns each scene step into calls on the operations, directly or through the slide, rise, sweep
 * and bounce effects. The steps depend on their order, because the record of the colour in force
 * passes from one to the next: step 2 makes white known, and the closing starts in the bounce's
 * colour.
 */
#include "loader/intro_script.h"

#include "loader/intro_effects.h"

namespace velko {

void IntroScript::RunSteps(uint8_t first, uint8_t last) {
  // The counter is wider than last: a uint8_t would wrap from 255 to 0 and never get past a last
  // of 255.
  for (unsigned number = first; number <= last; ++number) RunStep(static_cast<uint8_t>(number));
}

void IntroScript::RunStep(uint8_t number) {
  if (number < 1 || number > kSceneStepCount) return;
  const SceneStep& step = Scene()[number - 1];
  switch (step.kind) {
    case StepKind::kClearScreen:
      operations_.ClearScreen();
      break;
    case StepKind::kSetForeground:
      SetForeground(step.value);
      break;
    case StepKind::kFlights:
      ForEachFlight(*step.flights, [this](const Flight& flight) { Fly(flight); });
      break;
    case StepKind::kPause:
      operations_.PauseSeconds(step.value);
      break;
    case StepKind::kSweepTone:
      SweepTone(operations_);
      break;
    case StepKind::kBounceLine:
      BounceLine(operations_, intro_text::kBouncingLine, cycleCount_);
      // BounceLine works on operations_ itself, past SetForeground, so the colour it leaves is
      // recorded by hand.
      colourKnown_ = true;
      colourInForce_ = pc_colour::kLightBlue;
      break;
    case StepKind::kClosing:
      Close();
      break;
    case StepKind::kEnd:
      break;
  }
}

void IntroScript::Fly(const Flight& flight) {
  UseColour(flight.colour);
  if (flight.kind == FlightKind::kSlide) {
    SlideIn(operations_, flight.row, flight.column, flight.text);
  } else {
    RiseIn(operations_, flight.row, flight.column, flight.text, flight.blankColumn,
           flight.blankLength);
  }
}

// Step 3 needs 8 colour calls for 13 flights: column 43 finds white already in force, and 39 keeps
// the white set for 40.
void IntroScript::UseColour(uint8_t colour) {
  if (colourKnown_ && colour == colourInForce_) return;
  SetForeground(colour);
}

void IntroScript::SetForeground(uint8_t colour) {
  operations_.SetForeground(colour);
  colourKnown_ = true;
  colourInForce_ = colour;
}

void IntroScript::Close() {
  operations_.ClearScreen();
  // Closing line 1 keeps the light blue the bounce left in force.
  operations_.GotoXY(kClosingLine1Column, kClosingLine1Row);
  operations_.WriteText(intro_text::kClosingLine1);
  SetForeground(pc_colour::kWhite);
  operations_.GotoXY(kClosingLine2Column, kClosingLine2Row);
  operations_.WriteText(intro_text::kClosingLine2);
}

}  // namespace velko
