// LOADER.COM: the VELKO intro on the real PC under DOS.
#include "loader/loader_program.h"
#include "platform/dos/dos_machine.h"

int main() {
  velko::DosMachine machine;
  velko::RunLoader(machine);
}
