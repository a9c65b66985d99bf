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

}  // namespace velko::bench
