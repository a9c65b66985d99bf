// An emulated PC with a VGA in text mode 3: the memory, the devices behind
// the ports, the video BIOS and the interrupt vectors that the programs use,
// kept in software. Each device is a small type of its own (the DAC, the
// attribute controller, the retrace status, the interval timer with the
// speaker gate, the BIOS data area); the PC routes memory and port accesses
// to them. The headless platform derives from it directly, the real-time
// ones through InteractivePc (the web page's machine) and LivePc (the
// terminal's and the door's); each keeps its keys in a Keyboard
// (keyboard.h) that its own key source types into, and adds time, files
// and the end of the process.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

#include "console/machine.h"
#include "platform/pc/attribute_controller.h"
#include "platform/pc/bios_data_area.h"
#include "platform/pc/interval_timer.h"
#include "platform/pc/retrace_status.h"
#include "platform/pc/vga_dac.h"

namespace velko {

// One access the programs made, for tests that check how they talk to the
// hardware (which addresses, which ports, in which order).
struct BusEvent {
  enum class Kind {
    kReadByte,
    kWriteByte,
    kReadWord,
    kWriteWord,
    kCopy,
    kCopyWords,
    kFillWords,
    kStoreCharacters,
    kIn,
    kOut,
    kCli,
    kSti
  };
  Kind kind;
  uint32_t address;  // linear memory address (for kCopyWords the destination), or the port
  uint16_t value;    // the value read or written; for kCopy the byte count, for the
                     // word moves and kStoreCharacters the word count
};

class EmulatedPc : public Machine {
 public:
  static constexpr uint16_t kDefaultCursorShape = BiosDataArea::kDefaultCursorShape;

  EmulatedPc();

  // Machine: memory, ports, video BIOS and interrupt vectors.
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
  CellPosition GetCursorPosition() const override { return bios_.CursorPosition(); }
  uint16_t GetCursorShape() const override { return bios_.CursorShape(); }
  void SetCursorShape(uint16_t shape) override;
  uint8_t QueryEgaInformation(uint8_t presetBl) override;
  InterruptHandler GetInterruptVector(uint8_t number) override;
  void SetInterruptVector(uint8_t number, InterruptHandler handler) override;

  // What the display shows, for renderers and tests.
  uint8_t VideoMode() const { return bios_.VideoMode(); }
  uint8_t Columns() const { return bios_.Columns(); }
  uint8_t Rows() const { return bios_.Rows(); }
  // The text buffer that the adapter displays (0xB800, or 0xB000 in mode 7).
  const uint8_t* DisplayedText() const;
  // The cell (character in the low byte) at a 0-based position of the
  // displayed buffer.
  uint16_t Cell(uint8_t column, uint8_t row) const;
  // 0xRRGGBB of text colour 0-15 through the attribute controller and the
  // DAC, 6-bit values widened to 8 bits.
  uint32_t ColourRgb(uint8_t colour) const;
  uint8_t DacComponent(uint8_t index, uint8_t component) const {  // 0 red, 1 green, 2 blue
    return dac_.At(index)[component % 3];
  }
  bool BlinkEnabled() const { return attributes_.BlinkEnabled(); }
  bool LineGraphics() const { return attributes_.LineGraphics(); }
  // Counts every store into video memory; a renderer compares it to see
  // whether anything may have changed.
  uint64_t VideoGeneration() const { return videoGeneration_; }
  // The rows of the displayed text buffer (bit n for row n, rows 0-31 at
  // the BIOS's row length) that stores may have changed since the last
  // call, which starts the count again: a renderer that keeps its picture
  // looks again at these rows only. Every row at first, after a mode or row
  // count change, and after raw access to the memory.
  static constexpr uint32_t kEveryTextRow = ~uint32_t{0};
  uint32_t TakeChangedTextRows() {
    const uint32_t rows = changedTextRows_;
    changedTextRows_ = 0;
    return rows;
  }
  bool InterruptsEnabled() const { return interruptsEnabled_; }

  // The speaker: sounding when the timer gate and the speaker data bit of
  // port 0x61 are both on; the tone is 1193181 / divisor of timer channel 2.
  bool SpeakerSounding() const { return timer_.SpeakerSounding(); }
  uint16_t SpeakerDivisor() const { return timer_.SpeakerDivisor(); }
  // Timer channel 0 divisor (0 stands for 65536, the standard 18.2 Hz).
  uint16_t SystemTimerDivisor() const { return timer_.SystemTimerDivisor(); }

  // Raw access for tests that set up a screen or a BIOS state: what they
  // write is not tracked, so every row counts as changed.
  uint8_t* Memory() {
    changedTextRows_ = kEveryTextRow;
    return memory_.get();
  }
  void SetVideoMode(uint8_t mode);
  // A text screen of more (or fewer) rows than 25, as an EGA or VGA BIOS
  // keeps the count: for pictures taller than the screen.
  void SetRows(uint8_t rows) {
    bios_.SetRows(rows);
    ++videoGeneration_;
    changedTextRows_ = kEveryTextRow;
  }
  // Sets the BIOS tick count as the BIOS does at boot.
  void SetTimeOfDay(uint32_t secondsSinceMidnight) { bios_.SetTimeOfDay(secondsSinceMidnight); }
  void SetBusObserver(std::function<void(const BusEvent&)> observer) {
    observer_ = std::move(observer);
  }

 protected:
  // Called whenever the speaker starts, stops or changes its divisor.
  virtual void SpeakerChanged(bool sounding, uint16_t divisor);
  // Called after every memory store, port write and cursor change, any of
  // which may change what the display shows: a platform that draws the
  // screen while the program works hooks it.
  virtual void DisplayMayHaveChanged() {}
  // Raises the timer interrupt once for every tick of timer channel 0 that
  // has passed by nowMicroseconds on the platform's clock.
  void ServiceTimer(uint64_t nowMicroseconds);

 private:
  static constexpr uint32_t kMemorySize = 1u << 20;
  static uint32_t Linear(uint16_t segment, uint16_t offset) {
    return ((uint32_t{segment} << 4) + offset) & 0xFFFFF;
  }
  void Observe(BusEvent::Kind kind, uint32_t address, uint16_t value) {
    if (observer_) observer_(BusEvent{kind, address, value});
  }
  uint32_t DisplayedTextStart() const;
  // A store of bytes from linear on; wraps: it ran past the end of its
  // segment (or of memory) and went on at the start.
  void NoteStore(uint32_t linear, uint32_t bytes, bool wraps);
  // Stores count words from offset on, as rep stosw does (wrapping within
  // the segment): setWord(i, low, high) fills in the bytes of word i.
  template <typename SetWord>
  void StoreWords(uint16_t segment, uint16_t offset, uint16_t count, SetWord setWord);
  void MarkTextRows(uint32_t linear, uint32_t bytes, bool wraps);
  void BiosTimerTick() { bios_.Tick(); }

  struct FreeMemory {
    void operator()(uint8_t* memory) const { std::free(memory); }
  };
  // The megabyte of real-mode memory. Zeroed by the system page by page as
  // it is first touched: a program uses a few pages of it, and a zeroing
  // pass over all of it would make the whole megabyte resident.
  std::unique_ptr<uint8_t[], FreeMemory> memory_{
      static_cast<uint8_t*>(std::calloc(kMemorySize, 1))};
  BiosDataArea bios_{memory_.get()};
  VgaDac dac_;
  AttributeController attributes_;
  RetraceStatus retrace_;
  IntervalTimer timer_;
  bool interruptsEnabled_ = true;
  std::array<InterruptHandler, 256> vectors_{};
  uint64_t videoGeneration_ = 0;
  uint32_t changedTextRows_ = kEveryTextRow;
  std::function<void(const BusEvent&)> observer_;
};

}  // namespace velko
