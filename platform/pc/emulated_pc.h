// An emulated PC with a VGA in text mode 3: the memory, ports, video BIOS and
// interrupt vectors that the programs use, kept in software. The headless
// and terminal platforms derive from it and add keys, time, files and the
// end of the process.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "console/machine.h"
#include "platform/host/host_files.h"

namespace velko {

// One access the programs made, for tests that check how they talk to the
// hardware (which addresses, which ports, in which order).
struct BusEvent {
  enum class Kind { kReadByte, kWriteByte, kReadWord, kWriteWord, kCopy, kIn, kOut, kCli, kSti };
  Kind kind;
  uint32_t address;  // linear memory address, or the port
  uint16_t value;    // the value read or written; for kCopy the byte count
};

class EmulatedPc : public Machine {
 public:
  static constexpr uint16_t kDefaultCursorShape = 0x0607;

  EmulatedPc();

  // Machine: memory, ports, video BIOS, interrupt vectors and files.
  uint8_t ReadByte(uint16_t segment, uint16_t offset) override;
  void WriteByte(uint16_t segment, uint16_t offset, uint8_t value) override;
  uint16_t ReadWord(uint16_t segment, uint16_t offset) override;
  void WriteWord(uint16_t segment, uint16_t offset, uint16_t value) override;
  void CopyToMemory(uint16_t segment, uint16_t offset, const uint8_t* source,
                    uint16_t count) override;
  uint8_t InPort(uint16_t port) override;
  void OutPort(uint16_t port, uint8_t value) override;
  void DisableInterrupts() override;
  void EnableInterrupts() override;
  void SetCursorPosition(uint8_t column, uint8_t row) override;
  uint8_t CursorPositionColumn() override;
  uint8_t CursorPositionRow() override;
  uint16_t GetCursorShape() override;
  void SetCursorShape(uint16_t shape) override;
  uint8_t QueryEgaInformation(uint8_t presetBl) override;
  InterruptHandler GetInterruptVector(uint8_t number) override;
  void SetInterruptVector(uint8_t number, InterruptHandler handler) override;
  FileCreation CreateFile(const PascalString& name) override;
  uint16_t WriteFile(uint16_t handle, const uint8_t* data, uint16_t count) override;
  uint16_t CloseFile(uint16_t handle) override;

  // What the display shows, for renderers and tests.
  uint8_t VideoMode() const;
  uint8_t Columns() const;
  uint8_t Rows() const;
  // The text buffer that the adapter displays (0xB800, or 0xB000 in mode 7).
  const uint8_t* DisplayedText() const;
  // The cell (character in the low byte) at a 0-based position of the
  // displayed buffer.
  uint16_t Cell(uint8_t column, uint8_t row) const;
  uint8_t CursorColumn() const;
  uint8_t CursorRow() const;
  uint16_t CursorShape() const;
  // 0xRRGGBB of text colour 0-15 through the attribute controller and the
  // DAC, 6-bit values widened to 8 bits.
  uint32_t ColourRgb(uint8_t colour) const;
  uint8_t DacComponent(uint8_t index, uint8_t component) const;  // 0 red, 1 green, 2 blue
  uint8_t AttributePaletteRegister(uint8_t index) const;
  // Counts every store into video memory; a renderer compares it to see
  // whether anything may have changed.
  uint64_t VideoGeneration() const { return videoGeneration_; }
  bool InterruptsEnabled() const { return interruptsEnabled_; }

  // The speaker: sounding when the timer gate and the speaker data bit of
  // port 0x61 are both on; the tone is 1193181 / divisor of timer channel 2.
  bool SpeakerSounding() const;
  uint16_t SpeakerDivisor() const { return channelDivisor_[2]; }
  // Timer channel 0 divisor (0 stands for 65536, the standard 18.2 Hz).
  uint16_t SystemTimerDivisor() const { return channelDivisor_[0]; }

  // Raw access for tests that set up a screen or a BIOS state.
  uint8_t* Memory() { return memory_.data(); }
  void SetVideoMode(uint8_t mode);
  // Sets the BIOS tick count as the BIOS does at boot: timer ticks since
  // midnight (18.2065 a second).
  void SetTimeOfDay(uint32_t secondsSinceMidnight);
  void SetBusObserver(std::function<void(const BusEvent&)> observer) {
    observer_ = std::move(observer);
  }

  HostFiles& Files() { return files_; }

 protected:
  // Called whenever the speaker starts, stops or changes its divisor.
  virtual void SpeakerChanged(bool sounding, uint16_t divisor);
  // Raises the timer interrupt once for every tick of timer channel 0 that
  // has passed by nowMicroseconds on the platform's clock.
  void ServiceTimer(uint64_t nowMicroseconds);

 private:
  static uint32_t Linear(uint16_t segment, uint16_t offset) {
    return ((uint32_t{segment} << 4) + offset) & 0xFFFFF;
  }
  void Observe(BusEvent::Kind kind, uint32_t address, uint16_t value) {
    if (observer_) observer_(BusEvent{kind, address, value});
  }
  void NoteStore(uint32_t linear);
  void BiosTimerTick();
  void UpdateSpeaker();

  std::vector<uint8_t> memory_;
  std::array<std::array<uint8_t, 3>, 256> dac_{};
  uint8_t dacReadIndex_ = 0, dacReadComponent_ = 0;
  uint8_t dacWriteIndex_ = 0, dacWriteComponent_ = 0;
  std::array<uint8_t, 21> attributeRegisters_{};
  uint8_t attributeIndex_ = 0;
  bool attributeFlipFlopData_ = false;
  bool retraceBit_ = false;
  std::array<uint16_t, 3> channelDivisor_{};
  std::array<bool, 3> channelExpectsHighByte_{};
  uint8_t speakerControl_ = 0;
  bool lastSounding_ = false;
  uint16_t lastDivisor_ = 0;
  bool interruptsEnabled_ = true;
  std::array<InterruptHandler, 256> vectors_{};
  bool timerStarted_ = false;
  uint64_t timerLastMicroseconds_ = 0;
  uint64_t timerPhaseClocks_ = 0;  // timer input clocks into the current tick
  uint64_t videoGeneration_ = 0;
  std::function<void(const BusEvent&)> observer_;
  HostFiles files_;
};

}  // namespace velko
