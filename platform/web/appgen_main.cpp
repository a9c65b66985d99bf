// appgen on a web page: the application generator, its file a download.
#include <memory>

#include "appgen/dialogue/application_generator.h"
#include "platform/web/appgen_screen_reading.h"
#include "platform/web/run_in_browser.h"

int main() {
  velko::RunInBrowser(
      [](velko::Machine& machine) {
        auto program = std::make_unique<velko::ApplicationGenerator>(machine);
        program->Run();
      },
      velko::ReadAppgenScreen);
}
