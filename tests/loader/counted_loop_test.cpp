/*
 * Checks a loop over 16-bit values that includes its limit, counts up or down by a signed step and
 * returns the first value past the limit, which is the start itself when the body never runs.
 */
#include "loader/counted_loop.h"

#include <gtest/gtest.h>

#include <vector>

namespace velko {
namespace {

TEST(CountedLoop, RunsFromStartToAnExactlyHitLimitAndStopsPastIt) {
  struct Case {
    int16_t start, limit, step;
    size_t passes;
    int16_t first, last, after;
  };
  // In the first case the 69th value is 6000 - 68 * 85 = 220; the next, 135, lies past 200, so it
  // ends the loop and is returned.
  const Case cases[] = {
      {6000, 200, -85, 69, 6000, 220, 135},  // the tone sweep: 200 Hz is never reached
      {23, 4, -1, 20, 23, 4, 3},             // a rise to row 4
      {1, 43, 1, 43, 1, 43, 44},             // a slide to column 43
      {49, 1, -1, 49, 49, 1, 0},             // the bounce back to column 1
      {7, 7, 1, 1, 7, 7, 8},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> values;
    const int16_t after =
        CountedLoop(c.start, c.limit, c.step, [&](int16_t v) { values.push_back(v); });
    ASSERT_EQ(values.size(), c.passes) << c.start << " to " << c.limit;
    EXPECT_EQ(values.front(), c.first);
    EXPECT_EQ(values.back(), c.last);
    EXPECT_EQ(after, c.after);
    for (size_t i = 1; i < values.size(); ++i) EXPECT_EQ(values[i] - values[i - 1], c.step);
  }
}

TEST(CountedLoop, AStartPastTheLimitNeverRunsTheBody) {
  int passes = 0;
  EXPECT_EQ(CountedLoop(1, 0, 1, [&](int16_t) { ++passes; }), 1);
  EXPECT_EQ(CountedLoop(3, 4, -1, [&](int16_t) { ++passes; }), 3);
  EXPECT_EQ(passes, 0);
}

}  // namespace
}  // namespace velko
