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
//                copied at the markers, then the screen as it is now; and,
//                when the resident copy recorded the screen, SCREENS.BIN
//                (see screen_record.h). Then it unhooks the resident copy.
//   KEYFEED T    as KEYFEED, and records the text screen over time while
//                the next program runs, into extended memory (XMS): on the
//                real-time clock's periodic interrupt, 1024 a second, and at
//                each of the program's DOS calls (its last screen comes just
//                before its end).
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
extern uint32_t feeder_previous_rtc;
extern uint32_t feeder_xms_entry;
extern uint32_t feeder_record_length;
extern uint32_t feeder_record_capacity;
extern uint32_t feeder_looks;
extern uint32_t feeder_look_clocks;
extern uint16_t feeder_record_handle;
extern uint16_t feeder_record_overflow;
void feeder_keyboard_entry();
void feeder_dos_entry();
void feeder_rtc_entry();
extern char _end[];
}

namespace {

constexpr uint16_t kScriptBytes = 2048 * 2;
constexpr uint16_t kSnapshotBytes = 4000;
// The vectors a program under test hooks and must give back: the timer,
// Ctrl-Break and Ctrl-C.
constexpr uint8_t kWatchedVectors[3] = {0x08, 0x1B, 0x23};
// IRQ 8, the real-time clock, on the second interrupt controller.
constexpr uint8_t kClockInterrupt = 0x70;
constexpr uint16_t kCmosIndex = 0x70;
constexpr uint16_t kCmosData = 0x71;
constexpr uint8_t kCmosStatusA = 0x0A;  // low nibble: the periodic rate
constexpr uint8_t kCmosStatusB = 0x0B;  // bit 6: the periodic interrupt
constexpr uint8_t kRate1024Hz = 6;
constexpr uint8_t kPeriodicInterrupt = 0x40;
// How much of the free extended memory the record may take, in KiB.
constexpr uint16_t kRecordLimitKib = 12 * 1024;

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

uint8_t ReadCmos(uint8_t index) {
  rm::Out(kCmosIndex, index);
  return rm::In(kCmosData);
}

void WriteCmos(uint8_t index, uint8_t value) {
  rm::Out(kCmosIndex, index);
  rm::Out(kCmosData, value);
}

// Calls the XMS driver: function in AH, DX and DS:SI as arguments; returns
// AX (1 on success) and DX.
uint16_t CallXms(uint32_t entry, uint8_t function, uint16_t& dx, const void* si = nullptr) {
  uint32_t ax = uint32_t{function} << 8;
  uint32_t d = dx;
  asm volatile("lcallw *%[entry]"
               : "+a"(ax), "+d"(d)
               : [entry] "m"(entry), "S"(static_cast<uint32_t>(Offset(si)))
               : "ebx", "memory", "cc");
  dx = static_cast<uint16_t>(d);
  return static_cast<uint16_t>(ax);
}

uint32_t XmsEntry() {
  rm::Registers r;
  r.ax = 0x4300;
  rm::Interrupt<0x2F>(r);
  if ((r.ax & 0xFF) != 0x80) return 0;
  uint16_t segment;
  uint16_t offset;
  asm volatile("pushw %%es\n\tint $0x2f\n\tmovw %%es, %w1\n\tpopw %%es"
               : "=b"(offset), "=r"(segment)
               : "a"(uint16_t{0x4310})
               : "memory", "cc");
  return (uint32_t{segment} << 16) | offset;
}

// Takes a block of extended memory for the record and starts the clock's
// periodic interrupt.
void StartRecording() {
  feeder_xms_entry = XmsEntry();
  if (feeder_xms_entry == 0) Fail("KEYFEED: no XMS driver\r\n$");
  uint16_t dx = 0;
  uint16_t largest = CallXms(feeder_xms_entry, 0x08, dx);
  if (largest > kRecordLimitKib) largest = kRecordLimitKib;
  dx = largest;
  if (largest == 0 || CallXms(feeder_xms_entry, 0x09, dx) != 1) {
    Fail("KEYFEED: no extended memory for the record\r\n$");
  }
  feeder_record_handle = dx;
  feeder_record_capacity = uint32_t{largest} * 1024;
  rm::DisableInterrupts();
  feeder_previous_rtc = rm::GetVector(kClockInterrupt);
  rm::SetVector(kClockInterrupt, OurEntry(&feeder_rtc_entry));
  WriteCmos(kCmosStatusA, static_cast<uint8_t>((ReadCmos(kCmosStatusA) & 0xF0) | kRate1024Hz));
  WriteCmos(kCmosStatusB, ReadCmos(kCmosStatusB) | kPeriodicInterrupt);
  rm::Out(0xA1, rm::In(0xA1) & ~0x01);  // IRQ 8
  rm::Out(0x21, rm::In(0x21) & ~0x04);  // the cascade, IRQ 2
  rm::EnableInterrupts();
}

[[noreturn]] void Install(bool recordScreen) {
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
  if (recordScreen) StartRecording();
  // Stay resident with everything up to the end of the static data.
  const uint16_t paragraphs = static_cast<uint16_t>((Offset(_end) + 15u) / 16u);
  asm volatile("int $0x21" : : "a"(uint16_t{0x3100}), "d"(paragraphs));
  __builtin_unreachable();
}

// What the dump writes passes through here: a screen, or a piece of the
// record (an even length, as XMS moves need).
uint8_t chunk[kSnapshotBytes];

uint32_t ResidentDword(uint16_t resident, const void* field) {
  return (uint32_t{rm::PeekWord(resident, static_cast<uint16_t>(Offset(field) + 2))} << 16) |
         rm::PeekWord(resident, Offset(field));
}

void Write(uint16_t handle, const void* data, uint16_t count) {
  rm::Registers r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = count;
  r.dx = Offset(data);
  rm::Interrupt<0x21>(r);
}

// Stops the recorder and writes SCREENS.BIN: a header of double words (the
// record's length in bytes, the looks at the screen, the PIT clocks those
// looks took, summed; then the overflow: 1 when the block filled, 2 when a
// move failed), then the record.
void DumpRecord(uint16_t resident, uint16_t recordHandle) {
  rm::DisableInterrupts();
  WriteCmos(kCmosStatusB, ReadCmos(kCmosStatusB) & ~kPeriodicInterrupt);
  rm::SetVector(kClockInterrupt, ResidentDword(resident, &feeder_previous_rtc));
  rm::EnableInterrupts();
  const uint32_t entry = ResidentDword(resident, &feeder_xms_entry);
  const uint32_t length = ResidentDword(resident, &feeder_record_length);
  const uint32_t header[4] = {length, ResidentDword(resident, &feeder_looks),
                              ResidentDword(resident, &feeder_look_clocks),
                              rm::PeekWord(resident, Offset(&feeder_record_overflow))};
  rm::Registers r;
  r.ax = 0x3C00;
  r.dx = Offset("SCREENS.BIN");
  rm::Interrupt<0x21>(r);
  if (r.carry) Fail("KEYFEED: cannot create SCREENS.BIN\r\n$");
  const uint16_t file = r.ax;
  Write(file, header, sizeof(header));
  struct [[gnu::packed]] Move {
    uint32_t length;
    uint16_t sourceHandle;
    uint32_t source;
    uint16_t destinationHandle;
    uint32_t destination;
  } move{};
  for (uint32_t at = 0; at < length; at += sizeof(chunk)) {
    const uint32_t count = length - at < sizeof(chunk) ? length - at : sizeof(chunk);
    move = Move{count, recordHandle, at, 0, (uint32_t{rm::DataSegment()} << 16) | Offset(chunk)};
    uint16_t dx = 0;
    if (CallXms(entry, 0x0B, dx, &move) != 1) Fail("KEYFEED: cannot read the record\r\n$");
    Write(file, chunk, static_cast<uint16_t>(count));
  }
  r = rm::Registers{};
  r.ax = 0x3E00;
  r.bx = file;
  rm::Interrupt<0x21>(r);
  uint16_t dx = recordHandle;
  CallXms(entry, 0x0A, dx);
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
  for (uint16_t n = 0; n < snapshots; ++n) {
    const uint16_t base = static_cast<uint16_t>(Offset(feeder_snapshots) + n * kSnapshotBytes);
    for (uint16_t i = 0; i < kSnapshotBytes; ++i) {
      chunk[i] = rm::PeekByte(resident, static_cast<uint16_t>(base + i));
    }
    Write(handle, chunk, kSnapshotBytes);
  }
  for (uint16_t i = 0; i < kSnapshotBytes; ++i) chunk[i] = rm::PeekByte(0xB800, i);
  Write(handle, chunk, kSnapshotBytes);
  r = rm::Registers{};
  r.ax = 0x3E00;
  r.bx = handle;
  rm::Interrupt<0x21>(r);

  const uint16_t recordHandle = rm::PeekWord(resident, Offset(&feeder_record_handle));
  if (recordHandle != 0) DumpRecord(resident, recordHandle);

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
  bool recordScreen = false;
  for (uint8_t i = 0; i < length; ++i) {
    const uint8_t c = rm::PeekByte(rm::DataSegment(), static_cast<uint16_t>(0x81 + i));
    if (c == 'T' || c == 't') recordScreen = true;
  }
  Install(recordScreen);
}
