// The Machine on a real PC under DOS: video memory, the BIOS data area and
// the ports are the hardware's own; the cursor and keys go through the BIOS,
// files and the program end through DOS. Built only for the DOS executables.
//
// One DosMachine per process: it owns the interrupt vectors it hooks
// (Ctrl-Break, Ctrl-C and, when the program installs a timer handler, the
// timer) and gives every one back in Terminate.
#pragma once

#include <cstdint>

#include "console/machine.h"
#include "platform/dos/real_mode.h"

namespace velko {

class DosMachine : public Machine {
 public:
  DosMachine();
  DosMachine(const DosMachine&) = delete;
  DosMachine& operator=(const DosMachine&) = delete;

  uint8_t ReadByte(uint16_t segment, uint16_t offset) override;
  void WriteByte(uint16_t segment, uint16_t offset, uint8_t value) override;
  uint16_t ReadWord(uint16_t segment, uint16_t offset) override;
  void WriteWord(uint16_t segment, uint16_t offset, uint16_t value) override;
  void CopyToMemory(uint16_t segment, uint16_t offset, const uint8_t* source,
                    uint16_t count) override;
  void CopyWords(uint16_t segment, uint16_t destinationOffset, uint16_t sourceOffset,
                 uint16_t count) override;
  void FillWords(uint16_t segment, uint16_t offset, uint16_t value, uint16_t count) override;
  void StoreCharacters(uint16_t segment, uint16_t offset, const uint8_t* characters, uint16_t count,
                       uint8_t attribute) override;

  uint8_t InPort(uint16_t port) override;
  void OutPort(uint16_t port, uint8_t value) override;
  void DisableInterrupts() override;
  void EnableInterrupts() override;

  void SetCursorPosition(uint8_t column, uint8_t row) override;
  CellPosition GetCursorPosition() const override;
  uint16_t GetCursorShape() const override;
  void SetCursorShape(uint16_t shape) override;
  uint8_t QueryEgaInformation(uint8_t presetBl) override;

  bool KeyAvailable() override;
  KeyStroke ReadKey() override;
  void FlushKeyboard() override;
  bool BreakRequested() override;
  void ClearBreakRequest() override;
  void WaitForInput() override;

  uint32_t Microseconds() override;
  void Delay(uint32_t microseconds) override;

  InterruptHandler GetInterruptVector(uint8_t number) override;
  void SetInterruptVector(uint8_t number, InterruptHandler handler) override;

  FileCreation CreateFile(const PascalString& name) override;
  uint16_t WriteFile(uint16_t handle, const uint8_t* data, uint16_t count) override;
  uint16_t CloseFile(uint16_t handle) override;

  [[noreturn]] void Terminate(uint8_t exitCode, const char* report) override;

 private:
  // PIT input clocks since start (ticks of the BIOS count times 65536 plus
  // the part of the current tick), low 32 bits.
  uint32_t TimerClocks();
  // Moves the display's cursor to where the BIOS data area has it, if the
  // program placed it since the last time.
  void ShowCursorPosition();

  real_mode::FarPointer originalBreakVector_ = 0;
  real_mode::FarPointer originalControlCVector_ = 0;
  real_mode::FarPointer originalTimerVector_ = 0;
  bool timerHooked_ = false;
  bool cursorPending_ = false;
  uint32_t lastClocks_ = 0;
  uint32_t microseconds_ = 0;
  uint32_t clockRemainder_ = 0;  // fraction of a microsecond, in 2^-20 units
  // Where the delays so far have brought the program's clock.
  static constexpr int32_t kFallenBehindMicroseconds = 50000;
  bool deadlineValid_ = false;
  uint32_t deadline_ = 0;
};

}  // namespace velko
