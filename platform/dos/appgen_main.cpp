// APPGEN.EXE: the application generator on the real PC under DOS.
#include <new>

#include "appgen/dialogue/application_generator.h"
#include "platform/dos/dos_machine.h"

namespace {

// The program's state (its answers and prompt frames among it, some 42 KiB)
// is larger than the stack: it lives in static storage of the data segment.
using velko::ApplicationGenerator;
alignas(ApplicationGenerator) unsigned char programStorage[sizeof(ApplicationGenerator)];

}  // namespace

int main() {
  velko::DosMachine machine;
  auto* program = new (programStorage) velko::ApplicationGenerator(machine);
  program->Run();
}
