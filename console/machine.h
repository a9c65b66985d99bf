// The PC that both programs talk to, reduced to what they use: memory by
// segment and offset (text-mode video memory, the BIOS data area), I/O ports
// (colour table, retrace status, timer, speaker), the video and keyboard BIOS,
// a clock, interrupt vectors, DOS files and program termination.
//
// Only main() picks an implementation: an emulated PC behind a terminal, the
// same emulation driven by a test script, or the real hardware under DOS.
// The numbers of that hardware (addresses, ports, bits, interrupts) are in
// console/pc_hardware.h.
#pragma once

#include <cstdint>

#include "console/pascal_string.h"
#include "console/pc_hardware.h"
#include "console/procedure.h"

namespace velko {

// One key from the keyboard BIOS: the character (0 for an extended key) and
// the scan code.
struct KeyStroke {
  uint8_t character = 0;
  uint8_t scanCode = 0;
};

// A 0-based screen cell position: column 0 is the left edge, row 0 the top.
struct CellPosition {
  uint8_t column = 0;
  uint8_t row = 0;
  constexpr bool operator==(const CellPosition&) const = default;
};

struct FileCreation {
  uint16_t error = dos_error::kNone;
  uint16_t handle = 0;
};

using InterruptHandler = Procedure;

class Machine {
 public:
  virtual ~Machine() = default;

  // Memory. Addresses are real-mode segment:offset pairs. A word store is one
  // 16-bit store (low byte at the lower address), as the CPU makes it.
  virtual uint8_t ReadByte(uint16_t segment, uint16_t offset) = 0;
  virtual void WriteByte(uint16_t segment, uint16_t offset, uint8_t value) = 0;
  virtual uint16_t ReadWord(uint16_t segment, uint16_t offset) = 0;
  virtual void WriteWord(uint16_t segment, uint16_t offset, uint16_t value) = 0;
  // A plain block copy into memory (rep movsb).
  virtual void CopyToMemory(uint16_t segment, uint16_t offset, const uint8_t* source,
                            uint16_t count) = 0;
  // Block moves within one segment, each in one move as the string
  // instructions make them with the direction flag clear (lowest word
  // first): CopyWords is rep movsw of count words from sourceOffset to
  // destinationOffset, FillWords rep stosw of count copies of value. Neither
  // block may run past the end of the segment.
  virtual void CopyWords(uint16_t segment, uint16_t destinationOffset, uint16_t sourceOffset,
                         uint16_t count) = 0;
  virtual void FillWords(uint16_t segment, uint16_t offset, uint16_t value, uint16_t count) = 0;
  // count text cells from offset on, all in one attribute, the character of
  // each taken in turn from characters: a lodsb/stosw loop, lowest cell
  // first, in one move. It may not run past the end of the segment.
  virtual void StoreCharacters(uint16_t segment, uint16_t offset, const uint8_t* characters,
                               uint16_t count, uint8_t attribute) = 0;

  // I/O ports and the interrupt flag (cli/sti).
  virtual uint8_t InPort(uint16_t port) = 0;
  virtual void OutPort(uint16_t port, uint8_t value) = 0;
  virtual void DisableInterrupts() = 0;
  virtual void EnableInterrupts() = 0;

  // Video BIOS, interrupt 10h, display page 0. Cursor positions are 0-based
  // and absolute (the whole screen), unlike the console's window-relative
  // 1-based ones.
  virtual void SetCursorPosition(uint8_t column, uint8_t row) = 0;  // function 02h
  virtual CellPosition GetCursorPosition() const = 0;               // function 03h, DL and DH
  virtual uint16_t GetCursorShape() const = 0;                      // function 03h, CX
  virtual void SetCursorShape(uint16_t shape) = 0;                  // function 01h, CX
  // Function 12h subfunction 10h (EGA information): BL is preset to presetBl
  // and its value after the call is returned; an EGA or VGA BIOS changes it.
  virtual uint8_t QueryEgaInformation(uint8_t presetBl) = 0;

  // Keyboard BIOS, interrupt 16h, and the Ctrl-Break interrupt.
  virtual bool KeyAvailable() = 0;   // function 01h
  virtual KeyStroke ReadKey() = 0;   // function 00h: waits for a key
  virtual void FlushKeyboard() = 0;  // empties the type-ahead buffer
  // Ctrl-Break (and on a terminal its stand-ins) is only recorded when it
  // happens; the program acts on it later. Like the BIOS, which puts a zero
  // word into the buffer on Ctrl-Break, a pending request makes KeyAvailable
  // true and ends a ReadKey wait with the key (0, 0).
  virtual bool BreakRequested() = 0;
  virtual void ClearBreakRequest() = 0;
  // Blocks until a key arrives, a break is requested or the platform has
  // something to attend to; returns at once if a key is already there. A
  // polling loop calls it so that waiting never burns the processor.
  virtual void WaitForInput() = 0;

  // Time. The clock counts microseconds and wraps; use differences. Delay
  // waits that long on the program's clock; a platform may return early when
  // a break is requested.
  virtual uint32_t Microseconds() = 0;
  virtual void Delay(uint32_t microseconds) = 0;

  // Interrupt vector table.
  virtual InterruptHandler GetInterruptVector(uint8_t number) = 0;
  virtual void SetInterruptVector(uint8_t number, InterruptHandler handler) = 0;

  // DOS files, interrupt 21h functions 3Ch, 40h and 3Eh: create (or truncate)
  // by name in the current directory, write, close. Each returns a DOS error
  // number, 0 on success; a short write (disk full) is an error here.
  virtual FileCreation CreateFile(const PascalString& name) = 0;
  virtual uint16_t WriteFile(uint16_t handle, const uint8_t* data, uint16_t count) = 0;
  virtual uint16_t CloseFile(uint16_t handle) = 0;

  // Ends the process with exitCode after printing report (if not null) where
  // the platform prints such messages. Interrupt 21h function 4Ch.
  [[noreturn]] virtual void Terminate(uint8_t exitCode, const char* report) = 0;
};

}  // namespace velko
