// The intro's one control structure: a counted loop over a whole-number
// counter with a start, a limit and a step. The test comes before every pass,
// the first included, so the body runs for start, start + step, ... up to and
// including the limit when the counter hits it exactly. Every start, limit and
// step the intro uses is a whole number of magnitude 6000 or less, so a 16-bit
// counter takes exactly the values the original single-precision one did.
#pragma once

#include <cstdint>

namespace velko {

// Runs body(counter) for each value and returns the counter's value after the
// loop (the first value past the limit).
template <typename Body>
constexpr int16_t CountedLoop(int16_t start, int16_t limit, int16_t step, Body&& body) {
  int16_t counter = start;
  while (!((step > 0 && counter > limit) || (step < 0 && counter < limit))) {
    body(counter);
    counter = static_cast<int16_t>(counter + step);
  }
  return counter;
}

}  // namespace velko
