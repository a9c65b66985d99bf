// The real-mode PC as the DOS build reaches it: memory of other segments
// through FS (ES stays equal to DS, because the compiler copies structures
// with rep movs through ES), I/O ports, the interrupt flag and the BIOS and
// DOS software interrupts. 32-bit addressing with offsets below 64 KiB is
// valid in real mode on a 386 and frees us from the 16-bit base registers.
#pragma once

#include <cstdint>

namespace velko::real_mode {

inline uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(segment), "r"(uint32_t{offset})
               : "memory");
  return value;
}

inline uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(value)
               : "r"(segment), "r"(uint32_t{offset})
               : "memory");
  return value;
}

inline void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
               :
               : "r"(segment), "r"(uint32_t{offset}), "q"(value)
               : "memory");
}

inline void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%1)"
               :
               : "r"(segment), "r"(uint32_t{offset}), "r"(value)
               : "memory");
}

// The segment of our own data (DS = ES = SS; CS too in a .COM program).
inline uint16_t DataSegment() {
  uint16_t value;
  asm volatile("movw %%ds, %0" : "=r"(value));
  return value;
}

// The segment of our code, where interrupt vectors must point.
inline uint16_t CodeSegment() {
  uint16_t value;
  asm volatile("movw %%cs, %0" : "=r"(value));
  return value;
}

inline uint8_t In(uint16_t port) {
  uint8_t value;
  asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

inline void Out(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

inline void DisableInterrupts() { asm volatile("cli" ::: "memory"); }
inline void EnableInterrupts() { asm volatile("sti" ::: "memory"); }
// Sleeps until the next hardware interrupt (the timer ticks 18.2 times a
// second; a key press interrupts too).
inline void WaitForInterrupt() { asm volatile("sti\n\thlt" ::: "memory"); }

// The general registers of a software interrupt, 16 bits each as the BIOS
// and DOS take them; carry is the carry flag on return, zero the zero flag.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
  bool carry = false;
  bool zero = false;
};

// INT n with the registers; DS and ES are our own data segment.
template <uint8_t Number>
inline void Interrupt(Registers& r) {
  uint8_t carry;
  uint8_t zero;
  uint32_t ax = r.ax, bx = r.bx, cx = r.cx, dx = r.dx, si = r.si, di = r.di;
  asm volatile(
      "pushl %%ebp\n\t"
      "int %[number]\n\t"
      "popl %%ebp\n\t"
      "setc %[carry]\n\t"
      "setz %[zero]"
      : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si),
        "+D"(di), [carry] "=m"(carry), [zero] "=m"(zero)
      : [number] "i"(Number)
      : "memory", "cc");
  r.ax = static_cast<uint16_t>(ax);
  r.bx = static_cast<uint16_t>(bx);
  r.cx = static_cast<uint16_t>(cx);
  r.dx = static_cast<uint16_t>(dx);
  r.si = static_cast<uint16_t>(si);
  r.di = static_cast<uint16_t>(di);
  r.carry = carry != 0;
  r.zero = zero != 0;
}

// A pointer as a segment and an offset below 16. A pointer is an offset from
// DS, in 32 bits: the data segment's own, below 64 KiB, or, in an .EXE, the
// compiled-in pictures, which lie below the data segment (negative offsets,
// see exe.ld) and are out of reach of any offset from DS.
struct FarAddress {
  uint16_t segment = 0;
  uint16_t offset = 0;
};

inline FarAddress FarAddressOf(const void* pointer) {
  const uint32_t linear =
      (uint32_t{DataSegment()} << 4) + static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
  return FarAddress{static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 0x0F)};
}

// INT 21h with AX, BX, CX and DS:DX = buffer; AX and the carry flag return.
inline void DosCallWithBuffer(Registers& r, const void* buffer) {
  const FarAddress address = FarAddressOf(buffer);
  uint32_t ax = r.ax, bx = r.bx, cx = r.cx, dx = address.offset;
  const uint32_t ds = address.segment;
  uint8_t carry;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w[ds], %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds\n\t"
      "setc %[carry]"
      : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), [carry] "=m"(carry)
      : [ds] "S"(ds)
      : "memory", "cc", "edi");
  r.ax = static_cast<uint16_t>(ax);
  r.bx = static_cast<uint16_t>(bx);
  r.cx = static_cast<uint16_t>(cx);
  r.dx = static_cast<uint16_t>(dx);
  r.carry = carry != 0;
}

// Prints a "$"-terminated message through INT 21h function 09h.
inline void PrintDollarString(const char* message) {
  Registers r;
  r.ax = 0x0900;
  DosCallWithBuffer(r, message);
}

// A far pointer as the interrupt vector table holds it: offset in the low
// word, segment in the high word.
using FarPointer = uint32_t;

inline FarPointer GetVector(uint8_t number) {
  Registers r;
  r.ax = static_cast<uint16_t>(0x3500 | number);
  uint16_t segment;
  // INT 21h function 35h returns the vector in ES:BX; ES must come back.
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es, %w1\n\t"
      "popw %%es"
      : "+a"(r.ax), "=r"(segment), "=b"(r.bx)
      :
      : "memory", "cc");
  return (FarPointer{segment} << 16) | r.bx;
}

inline void SetVector(uint8_t number, FarPointer vector) {
  // INT 21h function 25h takes the vector in DS:DX.
  const uint16_t segment = static_cast<uint16_t>(vector >> 16);
  const uint16_t offset = static_cast<uint16_t>(vector & 0xFFFF);
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w1, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      :
      : "a"(uint16_t(0x2500 | number)), "r"(segment), "d"(offset)
      : "memory", "cc");
}

}  // namespace velko::real_mode
