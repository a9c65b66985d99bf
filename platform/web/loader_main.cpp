// loader on a web page: the VELKO intro.
#include "loader/loader_program.h"
#include "platform/web/run_in_browser.h"

int main() {
  velko::RunInBrowser([](velko::Machine& machine) { velko::RunLoader(machine); });
}
