/*
 * Keeps a PC's memory, ports and BIOS state in plain arrays, so that a program's stores and port
 * writes change what a renderer reads back. A memory access becomes a linear address, is reported
 * to the bus observer and is applied to memory_. The video mode and cursor live there too, in the
 * BIOS data area, where direct stores and BIOS calls meet. Visible changes raise videoGeneration_,
 * port writes that alter the tone end in SpeakerChanged, and ServiceTimer turns elapsed time into
 * calls through the timer vector.
 */
#include "platform/pc/emulated_pc.h"

namespace velko {
namespace {

constexpr uint32_t kVideoStart = 0xB0000;
constexpr uint32_t kVideoEnd = 0xC0000;
constexpr uint32_t kBiosData = 0x400;

// The VGA's default colour table for the first 64 entries (the EGA colours):
// bits 2/1/0 add 2/3 of red/green/blue, bits 5/4/3 add 1/3.
std::array<uint8_t, 3> DefaultDacEntry(unsigned i) {
  // For i = 20 (binary 010100), bit 2 gives red 0x2A, bit 4 gives green 0x15 and blue stays 0: the
  // brown that palette register 6 selects.
  auto component = [i](unsigned high, unsigned low) {
    return static_cast<uint8_t>(0x2A * ((i >> high) & 1) + 0x15 * ((i >> low) & 1));
  };
  return {component(2, 5), component(1, 4), component(0, 3)};
}

}  // namespace

EmulatedPc::EmulatedPc() : memory_(1u << 20, 0) {
  // Both text buffers blank in light grey on black, as after a mode set.
  for (uint32_t a = kVideoStart; a < kVideoEnd; a += 2) {
    memory_[a] = ' ';
    memory_[a + 1] = 0x07;
  }
  for (unsigned i = 0; i < 64; ++i) dac_[i] = DefaultDacEntry(i);
  // Mode 3 attribute controller: palette registers 0-5, 20, 7, 56-63; then
  // mode control (blink enabled), overscan, plane enable, panning, colour select.
  const uint8_t palette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (unsigned i = 0; i < 16; ++i) attributeRegisters_[i] = palette[i];
  attributeRegisters_[16] = 0x0C;
  attributeRegisters_[18] = 0x0F;
  attributeRegisters_[19] = 0x08;
  SetVideoMode(3);
  vectors_[kTimerInterrupt] = BindProcedure<&EmulatedPc::BiosTimerTick>(*this);
}

// Touches the BIOS fields only: the text buffers, palette and DAC keep their contents. VideoMode()
// reads the mode byte back, so storing the monochrome mode also moves DisplayedText() to the other
// buffer.
void EmulatedPc::SetVideoMode(uint8_t mode) {
  memory_[kBiosData + bios_data::kVideoMode] = mode;
  memory_[kBiosData + bios_data::kColumns] = 80;
  memory_[kBiosData + bios_data::kColumns + 1] = 0;
  memory_[kBiosData + bios_data::kRowsMinusOne] = 24;
  memory_[kBiosData + bios_data::kCursorPosition] = 0;
  memory_[kBiosData + bios_data::kCursorPosition + 1] = 0;
  memory_[kBiosData + bios_data::kCursorShape] = kDefaultCursorShape & 0xFF;
  memory_[kBiosData + bios_data::kCursorShape + 1] = kDefaultCursorShape >> 8;
  ++videoGeneration_;
}

// The product needs 64 bits: one hour is already 3600 * 1193181 = 4295451600, past the 32-bit
// range, and gives 65543 ticks.
void EmulatedPc::SetTimeOfDay(uint32_t secondsSinceMidnight) {
  // 1193181 / 65536 ticks a second.
  const uint32_t ticks =
      static_cast<uint32_t>(uint64_t{secondsSinceMidnight} * kTimerClockHz / 65536u);
  // Low byte first, the layout BiosTimerTick reads back.
  for (unsigned i = 0; i < 4; ++i) {
    memory_[kBiosData + bios_data::kTickCount + i] = static_cast<uint8_t>(ticks >> (8 * i));
  }
}

void EmulatedPc::NoteStore(uint32_t linear) {
  if (linear >= kVideoStart && linear < kVideoEnd) ++videoGeneration_;
  // A program may move or reshape the cursor by storing into the BIOS data area directly. The
  // range runs from the position to the second byte of the shape, including what lies between.
  if (linear >= kBiosData + bios_data::kCursorPosition &&
      linear < kBiosData + bios_data::kCursorShape + 2) {
    ++videoGeneration_;
  }
}

uint8_t EmulatedPc::ReadByte(uint16_t segment, uint16_t offset) {
  // Linear wraps at 1 MiB, so the index stays inside memory_: FFFF:0010 is address 0.
  const uint32_t a = Linear(segment, offset);
  Observe(BusEvent::Kind::kReadByte, a, memory_[a]);
  return memory_[a];
}

void EmulatedPc::WriteByte(uint16_t segment, uint16_t offset, uint8_t value) {
  const uint32_t a = Linear(segment, offset);
  // The observer runs before the store and can still see the old byte in memory.
  Observe(BusEvent::Kind::kWriteByte, a, value);
  memory_[a] = value;
  NoteStore(a);
}

uint16_t EmulatedPc::ReadWord(uint16_t segment, uint16_t offset) {
  const uint32_t a = Linear(segment, offset);
  // The offset wraps within the segment: a word at offset 0xFFFF takes its high byte from offset 0
  // of the same segment, not from the next linear address.
  const uint32_t b = Linear(segment, static_cast<uint16_t>(offset + 1));
  const auto value = static_cast<uint16_t>(memory_[a] | (memory_[b] << 8));
  Observe(BusEvent::Kind::kReadWord, a, value);
  return value;
}

void EmulatedPc::WriteWord(uint16_t segment, uint16_t offset, uint16_t value) {
  const uint32_t a = Linear(segment, offset);
  const uint32_t b = Linear(segment, static_cast<uint16_t>(offset + 1));
  Observe(BusEvent::Kind::kWriteWord, a, value);
  memory_[a] = static_cast<uint8_t>(value & 0xFF);
  memory_[b] = static_cast<uint8_t>(value >> 8);
  NoteStore(a);
}

void EmulatedPc::CopyToMemory(uint16_t segment, uint16_t offset, const uint8_t* source,
                              uint16_t count) {
  // A copy is one event carrying the start address and the byte count, not one event for each
  // byte.
  Observe(BusEvent::Kind::kCopy, Linear(segment, offset), count);
  for (uint16_t i = 0; i < count; ++i) {
    memory_[Linear(segment, static_cast<uint16_t>(offset + i))] = source[i];
  }
  NoteStore(Linear(segment, offset));
}

uint8_t EmulatedPc::InPort(uint16_t port) {
  // Ports not modelled here read as 0xFF.
  uint8_t value = 0xFF;
  switch (port) {
    case io_port::kInputStatus:
      // Every read flips the retrace bits, so any wait for a retrace, or for
      // its end, is over by the next read. Reading also resets the attribute
      // controller's index/data flip-flop.
      retraceBit_ = !retraceBit_;
      value = retraceBit_ ? 0x09 : 0x00;
      attributeFlipFlopData_ = false;
      break;
    // The index has five bits but there are 21 registers, so indexes 21-31 read as 0.
    case io_port::kAttributeController + 1:
      value =
          attributeIndex_ < attributeRegisters_.size() ? attributeRegisters_[attributeIndex_] : 0;
      break;
    case io_port::kDacReadIndex:
      value = 0x03;  // the DAC is in read mode
      break;
    case io_port::kDacWriteIndex:
      value = dacWriteIndex_;
      break;
    case io_port::kDacData:
      value = dac_[dacReadIndex_][dacReadComponent_];
      // Three reads deliver red, green and blue, then the index moves to the next colour, wrapping
      // from 255 to 0. A program can thus read the whole table after setting the index once.
      if (++dacReadComponent_ == 3) {
        dacReadComponent_ = 0;
        ++dacReadIndex_;
      }
      break;
    case io_port::kSpeakerControl:
      value = speakerControl_;
      break;
    default:
      break;
  }
  // Reported last because the value is known only now; the side effects of the read have already
  // happened.
  Observe(BusEvent::Kind::kIn, port, value);
  return value;
}

void EmulatedPc::OutPort(uint16_t port, uint8_t value) {
  Observe(BusEvent::Kind::kOut, port, value);
  switch (port) {
    case io_port::kAttributeController:
      // One port takes index and data in turn. A program that does not know whose turn it is reads
      // the input status port first, which makes the next write an index.
      if (!attributeFlipFlopData_) {
        // Only the low five bits select a register: 0x30 selects register 16.
        attributeIndex_ = value & 0x1F;
      } else if (attributeIndex_ < attributeRegisters_.size()) {
        attributeRegisters_[attributeIndex_] = value;
        ++videoGeneration_;
      }
      attributeFlipFlopData_ = !attributeFlipFlopData_;
      break;
    case io_port::kDacReadIndex:
      dacReadIndex_ = value;
      dacReadComponent_ = 0;
      break;
    case io_port::kDacWriteIndex:
      dacWriteIndex_ = value;
      dacWriteComponent_ = 0;
      break;
    case io_port::kDacData:
      // DAC components have six bits; ColourRgb relies on this range when it widens them.
      dac_[dacWriteIndex_][dacWriteComponent_] = value & 0x3F;
      ++videoGeneration_;
      if (++dacWriteComponent_ == 3) {
        dacWriteComponent_ = 0;
        ++dacWriteIndex_;
      }
      break;
    case io_port::kTimerCommand: {
      const unsigned channel = value >> 6;
      // The next byte for this channel is a low byte again, whatever was half written before. 0xB6
      // >> 6 is channel 2; the value 3 names no channel.
      if (channel < 3) channelExpectsHighByte_[channel] = false;
      break;
    }
    case io_port::kTimerChannel0:
    case io_port::kTimerChannel0 + 1:
    case io_port::kTimerChannel2: {
      const unsigned channel = port - io_port::kTimerChannel0;
      uint16_t& divisor = channelDivisor_[channel];
      // A divisor arrives low byte first: 0xA9 then 0x04 makes 0x04A9 = 1193, about 1000 Hz. The
      // speaker is updated after the high byte, so that the mixture of new low and old high byte
      // is not reported as a tone.
      if (!channelExpectsHighByte_[channel]) {
        divisor = static_cast<uint16_t>((divisor & 0xFF00) | value);
      } else {
        divisor = static_cast<uint16_t>((divisor & 0x00FF) | (value << 8));
        if (channel == 2) UpdateSpeaker();
      }
      channelExpectsHighByte_[channel] = !channelExpectsHighByte_[channel];
      break;
    }
    case io_port::kSpeakerControl:
      speakerControl_ = value;
      UpdateSpeaker();
      break;
    default:
      break;
  }
}

void EmulatedPc::DisableInterrupts() {
  Observe(BusEvent::Kind::kCli, 0, 0);
  interruptsEnabled_ = false;
}

void EmulatedPc::EnableInterrupts() {
  Observe(BusEvent::Kind::kSti, 0, 0);
  interruptsEnabled_ = true;
}

// Writes memory_ without going through NoteStore, so it has to raise the generation itself.
// SetCursorShape does the same.
void EmulatedPc::SetCursorPosition(uint8_t column, uint8_t row) {
  memory_[kBiosData + bios_data::kCursorPosition] = column;
  memory_[kBiosData + bios_data::kCursorPosition + 1] = row;
  ++videoGeneration_;
}

uint8_t EmulatedPc::CursorPositionColumn() { return CursorColumn(); }
uint8_t EmulatedPc::CursorPositionRow() { return CursorRow(); }

uint16_t EmulatedPc::GetCursorShape() { return CursorShape(); }

void EmulatedPc::SetCursorShape(uint16_t shape) {
  memory_[kBiosData + bios_data::kCursorShape] = static_cast<uint8_t>(shape & 0xFF);
  memory_[kBiosData + bios_data::kCursorShape + 1] = static_cast<uint8_t>(shape >> 8);
  ++videoGeneration_;
}

uint8_t EmulatedPc::QueryEgaInformation(uint8_t) {
  return 0x03;  // a VGA BIOS answers: colour, 256 KiB
}

InterruptHandler EmulatedPc::GetInterruptVector(uint8_t number) { return vectors_[number]; }

// A program that hooks the timer must call the handler it replaced if the BIOS tick count is to
// keep running, since BiosTimerTick is reached only through the vector.
void EmulatedPc::SetInterruptVector(uint8_t number, InterruptHandler handler) {
  vectors_[number] = handler;
}

FileCreation EmulatedPc::CreateFile(const PascalString& name) { return files_.Create(name); }

uint16_t EmulatedPc::WriteFile(uint16_t handle, const uint8_t* data, uint16_t count) {
  return files_.Write(handle, data, count);
}

uint16_t EmulatedPc::CloseFile(uint16_t handle) { return files_.Close(handle); }

uint8_t EmulatedPc::VideoMode() const { return memory_[kBiosData + bios_data::kVideoMode]; }

uint8_t EmulatedPc::Columns() const { return memory_[kBiosData + bios_data::kColumns]; }

uint8_t EmulatedPc::Rows() const {
  return static_cast<uint8_t>(memory_[kBiosData + bios_data::kRowsMinusOne] + 1);
}

// Points into live memory, so later stores show through it. The mode is looked up on each call.
const uint8_t* EmulatedPc::DisplayedText() const {
  return memory_.data() + (VideoMode() == kMonochromeMode ? 0xB0000 : 0xB8000);
}

uint16_t EmulatedPc::Cell(uint8_t column, uint8_t row) const {
  // Two bytes a cell: column 5 of row 2 on 80 columns is at byte (2 * 80 + 5) * 2 = 330.
  const uint8_t* cell = DisplayedText() + (row * Columns() + column) * 2;
  return static_cast<uint16_t>(cell[0] | (cell[1] << 8));
}

uint8_t EmulatedPc::CursorColumn() const { return memory_[kBiosData + bios_data::kCursorPosition]; }

uint8_t EmulatedPc::CursorRow() const {
  return memory_[kBiosData + bios_data::kCursorPosition + 1];
}

uint16_t EmulatedPc::CursorShape() const {
  return static_cast<uint16_t>(memory_[kBiosData + bios_data::kCursorShape] |
                               (memory_[kBiosData + bios_data::kCursorShape + 1] << 8));
}

uint32_t EmulatedPc::ColourRgb(uint8_t colour) const {
  // Colour 6 after start-up: palette register 6 holds 20, DAC entry 20 is (42, 21, 0), and
  // widening gives 0xAA5500. Adding 31 before dividing by 63 rounds to the nearest value.
  const auto& entry = dac_[attributeRegisters_[colour & 0x0F] & 0x3F];
  auto widen = [](uint8_t v) { return static_cast<uint32_t>((v * 255 + 31) / 63); };
  return (widen(entry[0]) << 16) | (widen(entry[1]) << 8) | widen(entry[2]);
}

uint8_t EmulatedPc::DacComponent(uint8_t index, uint8_t component) const {
  return dac_[index][component % 3];
}

uint8_t EmulatedPc::AttributePaletteRegister(uint8_t index) const {
  return attributeRegisters_[index & 0x0F];
}

bool EmulatedPc::SpeakerSounding() const { return (speakerControl_ & 0x03) == 0x03; }

void EmulatedPc::UpdateSpeaker() {
  const bool sounding = SpeakerSounding();
  const uint16_t divisor = channelDivisor_[2];
  // While silent, a new divisor is neither reported nor remembered; switching the speaker on then
  // reports the divisor of that moment.
  if (sounding == lastSounding_ && (!sounding || divisor == lastDivisor_)) return;
  lastSounding_ = sounding;
  lastDivisor_ = divisor;
  SpeakerChanged(sounding, divisor);
}

void EmulatedPc::SpeakerChanged(bool, uint16_t) {}

void EmulatedPc::BiosTimerTick() {
  // The count is taken from memory on each tick, so a value set by SetTimeOfDay or stored by the
  // program carries on from there.
  uint32_t ticks = 0;
  for (unsigned i = 0; i < 4; ++i)
    ticks |= uint32_t{memory_[kBiosData + bios_data::kTickCount + i]} << (8 * i);
  ++ticks;
  for (unsigned i = 0; i < 4; ++i) {
    memory_[kBiosData + bios_data::kTickCount + i] = static_cast<uint8_t>(ticks >> (8 * i));
  }
}

void EmulatedPc::ServiceTimer(uint64_t nowMicroseconds) {
  // The first call only fixes the starting point; no ticks are due for the time before it.
  if (!timerStarted_) {
    timerStarted_ = true;
    timerLastMicroseconds_ = nowMicroseconds;
    return;
  }
  if (nowMicroseconds <= timerLastMicroseconds_) return;
  const uint64_t elapsed = nowMicroseconds - timerLastMicroseconds_;
  timerLastMicroseconds_ = nowMicroseconds;
  const uint64_t divisor = channelDivisor_[0] == 0 ? 65536 : channelDivisor_[0];
  // The remainder below one tick stays in timerPhaseClocks_ for the next call. With divisor 65536,
  // 100 ms is 119318 clocks: one tick, and 53782 clocks carried over.
  timerPhaseClocks_ += elapsed * kTimerClockHz / 1000000u;
  // A long sleep raises at most a second's worth of ticks at once.
  uint64_t ticks = timerPhaseClocks_ / divisor;
  timerPhaseClocks_ %= divisor;
  // At divisor 65536 the limit is 18 + 1 = 19. Ticks above it are dropped, as the phase has
  // already been reduced.
  const uint64_t limit = kTimerClockHz / divisor + 1;
  if (ticks > limit) ticks = limit;
  for (uint64_t i = 0; i < ticks; ++i) {
    // Both conditions are tested for each tick because a handler may disable interrupts or replace
    // the vector. Ticks that fall while interrupts are disabled are not kept for later.
    if (interruptsEnabled_ && vectors_[kTimerInterrupt]) vectors_[kTimerInterrupt]();
  }
}

}  // namespace velko
