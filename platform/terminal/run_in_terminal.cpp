#include "platform/terminal/run_in_terminal.h"

#include <cstdio>
#include <cstdlib>

namespace velko {

void RunInTerminal(const std::function<void(Machine&)>&) {
  std::fputs("velko: the terminal platform is not built yet\n", stderr);
  std::exit(1);
}

}  // namespace velko
