// Plays the intro's scene script over the intro's operations, step by step.
// The colour in force carries from step to step; a flight sets its colour
// only when it differs from the one in force.
#pragma once

#include <cstdint>

#include "loader/intro_operations.h"
#include "loader/intro_scene.h"

namespace velko {

class IntroScript {
 public:
  explicit IntroScript(IntroOperations& operations) : operations_(operations) {}

  // Runs step number (1 to kSceneStepCount); other numbers do nothing.
  void RunStep(uint8_t number);
  // Runs steps first to last, inclusive.
  void RunSteps(uint8_t first, uint8_t last);
  void Play() { RunSteps(1, kSceneStepCount); }

  // The bounce's cycle count: 0 at the start, 15 once the bounce has run.
  uint16_t CycleCount() const { return cycleCount_; }

 private:
  void Fly(const Flight& flight);
  void UseColour(uint8_t colour);
  void SetForeground(uint8_t colour);
  void Close();

  IntroOperations& operations_;
  // Until the script sets a colour, the console's colour is whatever the
  // previous program left.
  bool colourKnown_ = false;
  uint8_t colourInForce_ = 0;
  uint16_t cycleCount_ = 0;
};

}  // namespace velko
