// One measured figure, in the line form that tools/run-benchmarks.sh
// collects ("figure KEY VALUE"); the goals live there, beside the table they
// print.
#pragma once

#include <cstdio>

namespace velko::bench {

inline void PrintFigure(const char* key, double value) {
  std::printf("figure %s %.6g\n", key, value);
  std::fflush(stdout);
}

// A figure that could not be measured here, and why ("skipped KEY WHY").
inline void PrintSkipped(const char* key, const char* why) {
  std::printf("skipped %s %s\n", key, why);
  std::fflush(stdout);
}

}  // namespace velko::bench
