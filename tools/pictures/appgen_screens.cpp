#include "tools/pictures/appgen_screens.h"

#include <memory>

#include "appgen/dialogue/application_generator.h"
#include "platform/headless/headless_machine.h"

namespace velko {

std::vector<uint8_t> RoleMenuScreen() {
  constexpr int kFieldsBeforeTheMenu = 18;
  HeadlessMachine machine;
  machine.PressKey('x');
  for (int i = 0; i < kFieldsBeforeTheMenu; ++i) machine.PressKey('\r');
  auto program = std::make_unique<ApplicationGenerator>(machine);
  // The run stops when the menu asks for a key that the script has not got.
  RunHeadless(machine, [&] { program->Run(); });
  const uint8_t* video = machine.DisplayedText();
  // The whole picture page, as the compiled-in pictures have it: 50 rows.
  return std::vector<uint8_t>(video, video + 80 * 50 * 2);
}

}  // namespace velko
