// KEYFEED.COM, the DOSBox test harness's keyboard and screen recorder.
//   KEYFEED      loads KEYS.BIN (the key script) and stays resident, answering
//                the keyboard BIOS from it (key_feeder_entries.S).
//   KEYFEED D    finds the resident copy and writes SNAPS.BIN: a header of
//                16-bit words (snapshots taken, script words left, key reads
//                the script could not answer, programs ended, last exit
//                code, which of the vectors 08h, 1Bh and 23h differ from
//                their values at installation: bits 0-2, the BIOS tick
//                count at the program's first DOS call and at its end: two
//                words each, low first, the machine status word
//                at that first call), the screens
//                copied at the markers, then the screen as it is now. Then
//                it unhooks the resident copy.
#include <cstdint>

#include "platform/dos/real_mode.h"

namespace rm = velko::real_mode;

extern "C" {
extern uint32_t feeder_previous_keyboard;
extern uint32_t feeder_previous_dos;
extern uint16_t feeder_length;
extern uint16_t feeder_position;
extern uint16_t feeder_snapshot_count;
extern uint16_t feeder_exits;
extern uint16_t feeder_starved;
extern uint8_t feeder_exit_code;
extern uint16_t feeder_script[];
extern uint8_t feeder_snapshots[];
extern uint32_t feeder_vectors_at_install[3];
extern uint32_t feeder_first_call_ticks;
extern uint32_t feeder_end_ticks;
extern uint16_t feeder_first_call_status;
void feeder_keyboard_entry();
void feeder_dos_entry();
extern char _end[];
}

namespace {

constexpr uint16_t kScriptBytes = 2048 * 2;
constexpr uint16_t kSnapshotBytes = 4000;
// The vectors a program under test hooks and must give back: the timer,
// Ctrl-Break and Ctrl-C.
constexpr uint8_t kWatchedVectors[3] = {0x08, 0x1B, 0x23};

uint16_t Offset(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

[[noreturn]] void Fail(const char* dollarTerminated) {
  rm::Registers r;
  r.ax = 0x0900;
  r.dx = Offset(dollarTerminated);
  rm::Interrupt<0x21>(r);
  asm volatile("int $0x21" : : "a"(uint16_t{0x4C01}));
  __builtin_unreachable();
}

uint32_t OurEntry(void (*entry)()) {
  return (uint32_t{rm::DataSegment()} << 16) | Offset(reinterpret_cast<const void*>(entry));
}

[[noreturn]] void Install() {
  rm::Registers r;
  r.ax = 0x3D00;  // open for reading
  r.dx = Offset("KEYS.BIN");
  rm::Interrupt<0x21>(r);
  if (r.carry) Fail("KEYFEED: no KEYS.BIN\r\n$");
  const uint16_t handle = r.ax;
  r = rm::Registers{};
  r.ax = 0x3F00;
  r.bx = handle;
  r.cx = kScriptBytes;
  r.dx = Offset(feeder_script);
  rm::Interrupt<0x21>(r);
  if (r.carry) Fail("KEYFEED: cannot read KEYS.BIN\r\n$");
  feeder_length = static_cast<uint16_t>(r.ax / 2);
  r = rm::Registers{};
  r.ax = 0x3E00;
  r.bx = handle;
  rm::Interrupt<0x21>(r);

  for (int i = 0; i < 3; ++i) feeder_vectors_at_install[i] = rm::GetVector(kWatchedVectors[i]);
  feeder_previous_keyboard = rm::GetVector(0x16);
  feeder_previous_dos = rm::GetVector(0x21);
  rm::SetVector(0x16, OurEntry(&feeder_keyboard_entry));
  rm::SetVector(0x21, OurEntry(&feeder_dos_entry));
  // Stay resident with everything up to the end of the static data.
  const uint16_t paragraphs = static_cast<uint16_t>((Offset(_end) + 15u) / 16u);
  asm volatile("int $0x21" : : "a"(uint16_t{0x3100}), "d"(paragraphs));
  __builtin_unreachable();
}

void Write(uint16_t handle, const void* data, uint16_t count) {
  rm::Registers r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = count;
  r.dx = Offset(data);
  rm::Interrupt<0x21>(r);
}

[[noreturn]] void Dump() {
  rm::Registers r;
  r.ax = 0xE700;
  rm::Interrupt<0x16>(r);
  if (r.ax != 0x564B) Fail("KEYFEED: not resident\r\n$");
  const uint16_t resident = r.bx;
  auto word = [resident](const void* field) { return rm::PeekWord(resident, Offset(field)); };

  const uint16_t snapshots = word(&feeder_snapshot_count);
  uint16_t changedVectors = 0;
  for (int i = 0; i < 3; ++i) {
    const auto* at = &feeder_vectors_at_install[i];
    const uint32_t before = (uint32_t{rm::PeekWord(resident, Offset(at) + 2)} << 16) |
                            rm::PeekWord(resident, Offset(at));
    if (rm::GetVector(kWatchedVectors[i]) != before) changedVectors |= 1u << i;
  }
  const uint16_t header[11] = {
      snapshots,
      static_cast<uint16_t>(word(&feeder_length) - word(&feeder_position)),
      word(&feeder_starved),
      word(&feeder_exits),
      rm::PeekByte(resident, Offset(&feeder_exit_code)),
      changedVectors,
      word(&feeder_first_call_ticks),
      rm::PeekWord(resident, static_cast<uint16_t>(Offset(&feeder_first_call_ticks) + 2)),
      word(&feeder_end_ticks),
      rm::PeekWord(resident, static_cast<uint16_t>(Offset(&feeder_end_ticks) + 2)),
      word(&feeder_first_call_status),
  };
  r = rm::Registers{};
  r.ax = 0x3C00;
  r.dx = Offset("SNAPS.BIN");
  rm::Interrupt<0x21>(r);
  if (r.carry) Fail("KEYFEED: cannot create SNAPS.BIN\r\n$");
  const uint16_t handle = r.ax;
  Write(handle, header, sizeof(header));
  static uint8_t screen[kSnapshotBytes];
  for (uint16_t n = 0; n < snapshots; ++n) {
    const uint16_t base = static_cast<uint16_t>(Offset(feeder_snapshots) + n * kSnapshotBytes);
    for (uint16_t i = 0; i < kSnapshotBytes; ++i) {
      screen[i] = rm::PeekByte(resident, static_cast<uint16_t>(base + i));
    }
    Write(handle, screen, kSnapshotBytes);
  }
  for (uint16_t i = 0; i < kSnapshotBytes; ++i) screen[i] = rm::PeekByte(0xB800, i);
  Write(handle, screen, kSnapshotBytes);
  r = rm::Registers{};
  r.ax = 0x3E00;
  r.bx = handle;
  rm::Interrupt<0x21>(r);

  rm::DisableInterrupts();
  rm::SetVector(0x16,
                (uint32_t{rm::PeekWord(resident, Offset(&feeder_previous_keyboard) + 2)} << 16) |
                    rm::PeekWord(resident, Offset(&feeder_previous_keyboard)));
  rm::SetVector(0x21, (uint32_t{rm::PeekWord(resident, Offset(&feeder_previous_dos) + 2)} << 16) |
                          rm::PeekWord(resident, Offset(&feeder_previous_dos)));
  rm::EnableInterrupts();
  asm volatile("int $0x21" : : "a"(uint16_t{0x4C00}));
  __builtin_unreachable();
}

}  // namespace

int main() {
  // The command tail in the program segment prefix: length at 80h, text at 81h.
  const uint8_t length = rm::PeekByte(rm::DataSegment(), 0x80);
  for (uint8_t i = 0; i < length; ++i) {
    const uint8_t c = rm::PeekByte(rm::DataSegment(), static_cast<uint16_t>(0x81 + i));
    if (c == 'D' || c == 'd') Dump();
  }
  Install();
}
