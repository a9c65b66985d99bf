// The intro's four effects. A glyph moves by being written at successive
// cells while a blanking pass, one write at a time, wipes the cells it has
// left; that pass is also the time the glyph stays in view. There is no
// off-screen buffer and no clock in the flights.
#pragma once

#include <cstdint>
#include <string_view>

#include "loader/intro_operations.h"

namespace velko {

// The row the credit line bounces along, and the column where its rightward
// run turns: the 31-byte line then covers columns 49 to 79.
inline constexpr uint8_t kBounceRow = 23;
inline constexpr uint8_t kBounceTurnColumn = 49;
// The bounce repeats until the program-wide cycle count reaches this.
inline constexpr uint16_t kBounceCycles = 15;
// The length of each bounce step's silent tone: 0.15 tick.
inline constexpr ToneDuration kBounceStepPause{15};

// The lowest row any rise starts from.
inline constexpr uint8_t kRiseStartRow = 23;

// Slides text along row to target column: at each step a from 1 to target the
// text is written at column a, then columns 1 to target - 1 are blanked one
// cell at a time. Uses the current colour and never changes it.
void SlideIn(IntroOperations& operations, uint8_t row, uint8_t targetColumn, std::string_view text);

// Raises text up column from row 23 to target row: at each step r the text is
// written at row r, then rows 23 up to target + 1 each get blankLength spaces
// from blankColumn. Uses the current colour and never changes it.
void RiseIn(IntroOperations& operations, uint8_t targetRow, uint8_t column, std::string_view text,
            uint8_t blankColumn, uint8_t blankLength);

// 69 tones of one tick, from 6000 Hz down in steps of 85 Hz to 220 Hz.
void SweepTone(IntroOperations& operations);

// Moves the line along row 23 from column 1 to 49 in white and back in light
// blue, each step followed by a silent tone of 0.15 tick, until cycleCount
// (incremented once per cycle) reaches 15. The line's first and last bytes
// are blank glyphs, so it leaves no trail. Leaves colour 9 in force.
void BounceLine(IntroOperations& operations, std::string_view line, uint16_t& cycleCount);

}  // namespace velko
