#include "platform/dos/dos_machine.h"

#include <cstddef>

namespace velko {

using real_mode::FarPointer;
using real_mode::Registers;

// Shared with the interrupt entries (interrupt_entries.S): an interrupt
// handler has no object to reach, only fixed addresses.
extern "C" {
extern volatile uint8_t velko_dos_break_requested;
extern FarPointer velko_dos_timer_previous;
void velko_dos_break_entry();
void velko_dos_timer_entry();
// The handler that the program installed on the timer interrupt.
Procedure velko_dos_timer_handler;
void velko_dos_timer_dispatch() {
  if (velko_dos_timer_handler) velko_dos_timer_handler();
}
}

namespace {

// The timer's standard mode is 3 (square wave), whose count runs down twice
// per period; mode 2 (rate generator) runs it down once, so the count read
// back is the part of the tick gone by. Both give 18.2 ticks a second.
// 2^20 microseconds per PIT clock: 1,000,000 / 1,193,181 in 20-bit fixed point.
constexpr uint32_t kMicrosecondsPerClockQ20 = 878807;

// A vector that is not one of ours: calling it is calling an interrupt
// routine, so the flags go on the stack first for its IRET.
void CallFarInterrupt(void* context) {
  FarPointer vector = static_cast<FarPointer>(reinterpret_cast<uintptr_t>(context));
  asm volatile("pushfw\n\tlcallw *%0" : : "m"(vector) : "memory", "cc");
}

InterruptHandler FarHandler(FarPointer vector) {
  return InterruptHandler{&CallFarInterrupt, reinterpret_cast<void*>(uintptr_t{vector})};
}

FarPointer OurEntry(void (*entry)()) {
  return (FarPointer{real_mode::CodeSegment()} << 16) |
         static_cast<uint16_t>(reinterpret_cast<uintptr_t>(entry));
}

void SetTimerMode(uint8_t command) {
  real_mode::DisableInterrupts();
  real_mode::Out(io_port::kTimerCommand, command);
  real_mode::Out(io_port::kTimerChannel0, 0);  // divisor 65536: the standard rate
  real_mode::Out(io_port::kTimerChannel0, 0);
  real_mode::EnableInterrupts();
}

}  // namespace

DosMachine::DosMachine() {
  velko_dos_break_requested = 0;
  originalBreakVector_ = real_mode::GetVector(kCtrlBreakInterrupt);
  originalControlCVector_ = real_mode::GetVector(kCtrlCInterrupt);
  real_mode::SetVector(kCtrlBreakInterrupt, OurEntry(&velko_dos_break_entry));
  real_mode::SetVector(kCtrlCInterrupt, OurEntry(&velko_dos_break_entry));
  SetTimerMode(timer_command::kChannel0RateGenerator);
  lastClocks_ = TimerClocks();
}

uint8_t DosMachine::ReadByte(uint16_t segment, uint16_t offset) {
  return real_mode::PeekByte(segment, offset);
}

void DosMachine::WriteByte(uint16_t segment, uint16_t offset, uint8_t value) {
  real_mode::PokeByte(segment, offset, value);
}

uint16_t DosMachine::ReadWord(uint16_t segment, uint16_t offset) {
  return real_mode::PeekWord(segment, offset);
}

void DosMachine::WriteWord(uint16_t segment, uint16_t offset, uint16_t value) {
  real_mode::PokeWord(segment, offset, value);
}

void DosMachine::CopyToMemory(uint16_t segment, uint16_t offset, const uint8_t* source,
                              uint16_t count) {
  // The source may be a picture, below our data segment: it is read through
  // a segment of its own, DS for the copy's moment, with an offset below 16
  // that a copy of under 64 KiB cannot carry beyond its segment. ES changes
  // only inside this statement, and both come back before the compiler's
  // code can use them again.
  const real_mode::FarAddress from = real_mode::FarAddressOf(source);
  uint32_t fromOffset = from.offset;
  uint32_t to = offset;
  uint32_t remaining = count;
  asm volatile(
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "movw %w4, %%ds\n\t"
      "cld\n\t"
      "addr32 rep movsb\n\t"
      "popw %%es\n\t"
      "popw %%ds"
      : "+S"(fromOffset), "+D"(to), "+c"(remaining)
      : "r"(segment), "r"(from.segment)
      : "memory");
}

// Both segment registers of a string move change only inside the
// statement and come back before the compiler's code can use them again;
// 32-bit addresses, as everywhere in the program.
void DosMachine::CopyWords(uint16_t segment, uint16_t destinationOffset, uint16_t sourceOffset,
                           uint16_t count) {
  uint32_t to = destinationOffset;
  uint32_t from = sourceOffset;
  uint32_t remaining = count;
  asm volatile(
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movw %w3, %%ds\n\t"
      "movw %w3, %%es\n\t"
      "cld\n\t"
      "addr32 rep movsw\n\t"
      "popw %%es\n\t"
      "popw %%ds"
      : "+S"(from), "+D"(to), "+c"(remaining)
      : "r"(segment)
      : "memory");
}

void DosMachine::FillWords(uint16_t segment, uint16_t offset, uint16_t value, uint16_t count) {
  uint32_t to = offset;
  uint32_t remaining = count;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "cld\n\t"
      "addr32 rep stosw\n\t"
      "popw %%es"
      : "+D"(to), "+c"(remaining)
      : "a"(value), "r"(segment)
      : "memory");
}

// The characters are read as CopyToMemory reads its source, through a
// segment of their own in DS; AH holds the attribute, so each lodsb makes
// the cell that the stosw after it stores.
void DosMachine::StoreCharacters(uint16_t segment, uint16_t offset, const uint8_t* characters,
                                 uint16_t count, uint8_t attribute) {
  if (count == 0) return;
  const real_mode::FarAddress from = real_mode::FarAddressOf(characters);
  uint32_t fromOffset = from.offset;
  uint32_t to = offset;
  uint32_t remaining = count;
  auto cell = static_cast<uint16_t>(attribute << 8);
  asm volatile(
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movw %w4, %%es\n\t"
      "movw %w5, %%ds\n\t"
      "cld\n"
      "1:\n\t"
      "addr32 lodsb\n\t"
      "addr32 stosw\n\t"
      "decl %%ecx\n\t"
      "jnz 1b\n\t"
      "popw %%es\n\t"
      "popw %%ds"
      : "+S"(fromOffset), "+D"(to), "+c"(remaining), "+a"(cell)
      : "r"(segment), "r"(from.segment)
      : "memory", "cc");
}

uint8_t DosMachine::InPort(uint16_t port) { return real_mode::In(port); }
void DosMachine::OutPort(uint16_t port, uint8_t value) { real_mode::Out(port, value); }
void DosMachine::DisableInterrupts() { real_mode::DisableInterrupts(); }
void DosMachine::EnableInterrupts() { real_mode::EnableInterrupts(); }

// The BIOS keeps page 0's cursor in its data area, where function 03h and
// DOS read it, and copies it to the display adapter. The intro places the
// cursor before every one of its 1.8 million characters; a BIOS call each
// time, with its four port writes, would cost more than the intro's whole
// pace allows. So the data area changes at once, and the display's cursor
// follows through the BIOS when the program next pauses, waits for a key or
// ends: long before anyone could see the difference.
void DosMachine::SetCursorPosition(uint8_t column, uint8_t row) {
  real_mode::PokeWord(segment::kBiosData, bios_data::kCursorPosition,
                      static_cast<uint16_t>((row << 8) | column));
  cursorPending_ = true;
}

void DosMachine::ShowCursorPosition() {
  if (!cursorPending_) return;
  cursorPending_ = false;
  Registers r;
  r.ax = 0x0200;
  r.dx = real_mode::PeekWord(segment::kBiosData, bios_data::kCursorPosition);
  real_mode::Interrupt<kVideoBiosInterrupt>(r);
}

// Function 03h returns the page's cursor from the BIOS data area, where the
// BIOS keeps it; reading it there saves a BIOS call for every character that
// the console writes.
CellPosition DosMachine::GetCursorPosition() const {
  return CellPosition{real_mode::PeekByte(segment::kBiosData, bios_data::kCursorPosition),
                      real_mode::PeekByte(segment::kBiosData, bios_data::kCursorPosition + 1)};
}

uint16_t DosMachine::GetCursorShape() const {
  Registers r;
  r.ax = 0x0300;
  real_mode::Interrupt<kVideoBiosInterrupt>(r);
  return r.cx;
}

void DosMachine::SetCursorShape(uint16_t shape) {
  Registers r;
  r.ax = 0x0100;
  r.cx = shape;
  real_mode::Interrupt<kVideoBiosInterrupt>(r);
}

uint8_t DosMachine::QueryEgaInformation(uint8_t presetBl) {
  // The BIOS picks the subfunction by BL, so the call itself is made with
  // BL = 10h; an EGA or VGA BIOS answers with its memory size (0-3) in BL,
  // any other leaves BL alone, and then the caller gets its preset back.
  constexpr uint8_t kEgaInformation = 0x10;
  Registers r;
  r.ax = 0x1200;
  r.bx = kEgaInformation;
  real_mode::Interrupt<kVideoBiosInterrupt>(r);
  const auto bl = static_cast<uint8_t>(r.bx & 0xFF);
  return bl == kEgaInformation ? presetBl : bl;
}

bool DosMachine::KeyAvailable() {
  ShowCursorPosition();
  if (velko_dos_break_requested != 0) return true;
  Registers r;
  r.ax = 0x0100;
  real_mode::Interrupt<kKeyboardBiosInterrupt>(r);
  return !r.zero;
}

KeyStroke DosMachine::ReadKey() {
  // Function 00h would wait inside the BIOS, where a Ctrl-Break is not seen
  // unless the BIOS puts its zero word into the buffer; polling with 01h and
  // sleeping between polls ends the wait on the request itself.
  ShowCursorPosition();
  for (;;) {
    if (velko_dos_break_requested != 0) return KeyStroke{0, 0};
    Registers r;
    r.ax = 0x0100;
    real_mode::Interrupt<kKeyboardBiosInterrupt>(r);
    if (!r.zero) {
      r.ax = 0x0000;
      real_mode::Interrupt<kKeyboardBiosInterrupt>(r);
      return KeyStroke{static_cast<uint8_t>(r.ax & 0xFF), static_cast<uint8_t>(r.ax >> 8)};
    }
    real_mode::WaitForInterrupt();
  }
}

void DosMachine::FlushKeyboard() {
  // The type-ahead buffer is empty when its head (0040:001A) meets its tail
  // (0040:001C).
  constexpr uint16_t kBufferHead = 0x1A;
  constexpr uint16_t kBufferTail = 0x1C;
  real_mode::DisableInterrupts();
  real_mode::PokeWord(segment::kBiosData, kBufferHead,
                      real_mode::PeekWord(segment::kBiosData, kBufferTail));
  real_mode::EnableInterrupts();
}

bool DosMachine::BreakRequested() { return velko_dos_break_requested != 0; }
void DosMachine::ClearBreakRequest() { velko_dos_break_requested = 0; }

void DosMachine::WaitForInput() {
  if (!KeyAvailable()) real_mode::WaitForInterrupt();  // KeyAvailable showed the cursor
}

uint32_t DosMachine::TimerClocks() {
  // With interrupts masked the tick count stands still; a tick that fell due
  // meanwhile shows as a pending IRQ 0 while the count has begun its next
  // period.
  constexpr uint16_t kPicCommand = 0x20;
  constexpr uint8_t kReadRequestRegister = 0x0A;
  real_mode::DisableInterrupts();
  uint16_t ticks = real_mode::PeekWord(segment::kBiosData, bios_data::kTickCount);
  real_mode::Out(io_port::kTimerCommand, timer_command::kChannel0Latch);
  const uint8_t low = real_mode::In(io_port::kTimerChannel0);
  const uint8_t high = real_mode::In(io_port::kTimerChannel0);
  real_mode::Out(kPicCommand, kReadRequestRegister);
  const uint8_t requests = real_mode::In(kPicCommand);
  real_mode::EnableInterrupts();
  const auto gone = static_cast<uint16_t>(0 - static_cast<uint16_t>(low | (high << 8)));
  if ((requests & 0x01) != 0 && gone < 0x8000) ++ticks;
  return (uint32_t{ticks} << 16) | gone;
}

uint32_t DosMachine::Microseconds() {
  const uint32_t clocks = TimerClocks();
  const uint32_t elapsed = clocks - lastClocks_;
  // The clock never runs backwards, whatever a read raced with.
  if (elapsed >= 0x80000000u) return microseconds_;
  lastClocks_ = clocks;
  const uint64_t scaled = uint64_t{elapsed} * kMicrosecondsPerClockQ20 + clockRemainder_;
  microseconds_ += static_cast<uint32_t>(scaled >> 20);
  clockRemainder_ = static_cast<uint32_t>(scaled & 0xFFFFF);
  return microseconds_;
}

void DosMachine::Delay(uint32_t microseconds) {
  // Delays add up on a running deadline, so that the time the program
  // spends between them (a flight's writes) is part of the time waited and
  // not added to it. A program far behind (it waited for a key, or the PC
  // is too slow for its pace) starts afresh from now rather than hurrying
  // to catch up: never faster than designed.
  ShowCursorPosition();
  uint32_t now = Microseconds();
  if (!deadlineValid_ || static_cast<int32_t>(now - deadline_) > kFallenBehindMicroseconds) {
    deadline_ = now;
    deadlineValid_ = true;
  }
  deadline_ += microseconds;
  while (static_cast<int32_t>(deadline_ - now) > 0) {
    if (velko_dos_break_requested != 0) {
      deadline_ = now;  // the request ends the wait; the program acts on it
      return;
    }
    now = Microseconds();
  }
}

InterruptHandler DosMachine::GetInterruptVector(uint8_t number) {
  if (number == kTimerInterrupt && timerHooked_) return velko_dos_timer_handler;
  return FarHandler(real_mode::GetVector(number));
}

void DosMachine::SetInterruptVector(uint8_t number, InterruptHandler handler) {
  if (handler.function == &CallFarInterrupt) {
    const auto vector = static_cast<FarPointer>(reinterpret_cast<uintptr_t>(handler.context));
    real_mode::DisableInterrupts();
    if (number == kTimerInterrupt) {
      timerHooked_ = false;
      velko_dos_timer_handler = Procedure{};
    }
    real_mode::SetVector(number, vector);
    real_mode::EnableInterrupts();
    return;
  }
  // Only the timer takes a handler of the program's own; an empty handler
  // leaves a vector as it is rather than pointing it at address 0.
  if (number != kTimerInterrupt || !handler) return;
  real_mode::DisableInterrupts();
  velko_dos_timer_handler = handler;
  if (!timerHooked_) {
    velko_dos_timer_previous = real_mode::GetVector(kTimerInterrupt);
    real_mode::SetVector(kTimerInterrupt, OurEntry(&velko_dos_timer_entry));
    timerHooked_ = true;
  }
  real_mode::EnableInterrupts();
}

FileCreation DosMachine::CreateFile(const PascalString& name) {
  char path[PascalString::kCapacity + 1];
  for (uint8_t i = 0; i < name.Length(); ++i) path[i] = static_cast<char>(name[i]);
  path[name.Length()] = '\0';
  Registers r;
  r.ax = 0x3C00;
  r.cx = 0;  // normal attributes
  real_mode::DosCallWithBuffer(r, path);
  if (r.carry) return FileCreation{r.ax, 0};
  return FileCreation{dos_error::kNone, r.ax};
}

uint16_t DosMachine::WriteFile(uint16_t handle, const uint8_t* data, uint16_t count) {
  Registers r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = count;
  real_mode::DosCallWithBuffer(r, data);
  if (r.carry) return r.ax;
  return r.ax == count ? dos_error::kNone : dos_error::kDiskWriteError;
}

uint16_t DosMachine::CloseFile(uint16_t handle) {
  Registers r;
  r.ax = 0x3E00;
  r.bx = handle;
  real_mode::Interrupt<kDosInterrupt>(r);
  return r.carry ? r.ax : dos_error::kNone;
}

void DosMachine::Terminate(uint8_t exitCode, const char* report) {
  ShowCursorPosition();
  if (report != nullptr) {
    // To the standard error handle, which DOS gives the console.
    uint16_t length = 0;
    while (report[length] != '\0') ++length;
    static const char kLineEnd[] = "\r\n";
    WriteFile(2, reinterpret_cast<const uint8_t*>(report), length);
    WriteFile(2, reinterpret_cast<const uint8_t*>(kLineEnd), 2);
  }
  real_mode::DisableInterrupts();
  if (timerHooked_) real_mode::SetVector(kTimerInterrupt, velko_dos_timer_previous);
  real_mode::SetVector(kCtrlBreakInterrupt, originalBreakVector_);
  real_mode::SetVector(kCtrlCInterrupt, originalControlCVector_);
  real_mode::EnableInterrupts();
  SetTimerMode(timer_command::kChannel0SquareWave);
  asm volatile("int $0x21" : : "a"(uint16_t(0x4C00 | exitCode)) : "memory");
  __builtin_unreachable();
}

}  // namespace velko
