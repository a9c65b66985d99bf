// APPGEN.EXE: the application generator on the real PC under DOS.
#include <new>

#include "appgen/dialogue/application_generator.h"
#include "platform/dos/dos_machine.h"

namespace {

// The program's state (its answers and prompt frames among it) is larger
// than the stack and than what the first 64 KiB can spare: it lives in the
// zero-filled data beyond them, reached only through its address.
alignas(velko::ApplicationGenerator) __attribute__((
    section(".farbss"))) unsigned char programStorage[sizeof(velko::ApplicationGenerator)];

}  // namespace

int main() {
  velko::DosMachine machine;
  auto* program = new (programStorage) velko::ApplicationGenerator(machine);
  program->Run();
}
