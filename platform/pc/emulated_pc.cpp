/*
 * Carries out a program's memory, port and video BIOS calls on one megabyte of memory and a few
 * device objects, and keeps track of what a renderer must look at again. A store goes to the
 * observer first, then into memory, then through NoteStore, which updates the generation counter
 * and the changed-row mask, and last to the DisplayMayHaveChanged hook. That order lets a hook
 * that draws find both the new bytes and their marks. Port accesses go to the first device that
 * claims the port, and timer interrupts are raised only from ServiceTimer.
 */
#include "platform/pc/emulated_pc.h"

#include <cstring>

namespace velko {
namespace {

constexpr uint32_t kMonochromeTextStart = uint32_t{segment::kMonochromeText} << 4;
constexpr uint32_t kColourTextStart = uint32_t{segment::kColourText} << 4;
constexpr uint32_t kVideoMemoryEnd = 0xC0000;
// The rows of changedTextRows_.
constexpr uint32_t kTrackedTextRows = 32;

}  // namespace

EmulatedPc::EmulatedPc() {
  if (!memory_) std::abort();  // out of memory before the program starts
  // Both text buffers blank in light grey on black, as after a mode set.
  for (uint32_t a = kMonochromeTextStart; a < kVideoMemoryEnd; a += 2) {
    memory_[a] = ' ';
    memory_[a + 1] = 0x07;
  }
  // The blanking has to be done separately, since SetVideoMode sets the BIOS fields and leaves the
  // text as it is.
  SetVideoMode(3);
  // The default handler advances the BIOS tick count; a program that replaces the vector without
  // calling the old handler stops that count.
  vectors_[kTimerInterrupt] = BindProcedure<&EmulatedPc::BiosTimerTick>(*this);
}

// The mode decides which buffer is displayed, so every row counts as changed although no cell was
// written.
void EmulatedPc::SetVideoMode(uint8_t mode) {
  bios_.SetVideoMode(mode);
  ++videoGeneration_;
  changedTextRows_ = kEveryTextRow;
}

uint32_t EmulatedPc::DisplayedTextStart() const {
  return VideoMode() == kMonochromeMode ? kMonochromeTextStart : kColourTextStart;
}

// Runs for every store: the common one (cells within one row of the colour
// text in rows of 80 cells: a cell, a word, a run of text) is marked with a
// multiplication, no division.
inline void EmulatedPc::NoteStore(uint32_t linear, uint32_t bytes, bool wraps) {
  if (linear >= kMonochromeTextStart && linear < kVideoMemoryEnd) ++videoGeneration_;
  if (BiosDataArea::ShapesCursor(linear)) ++videoGeneration_;
  // An address below the colour buffer wraps round to a huge unsigned number and fails the range
  // test. A word stored 324 bytes in has 324 % 160 + 2 = 6, within its row, and marks bit 324 /
  // 160 = 2.
  const uint32_t from = linear - kColourTextStart;
  if (from < kTrackedTextRows * 160 && bytes != 0 && !wraps && from % 160 + bytes <= 160 &&
      Columns() == 80 && VideoMode() != kMonochromeMode) {
    changedTextRows_ |= 1u << (from / 160);
  } else {
    MarkTextRows(linear, bytes, wraps);
  }
}

void EmulatedPc::MarkTextRows(uint32_t linear, uint32_t bytes, bool wraps) {
  if (wraps) {
    changedTextRows_ = kEveryTextRow;
    return;
  }
  // The rows of the displayed buffer that the bytes fall in, at the row
  // length the BIOS keeps (a program may store another one there).
  const uint32_t start = DisplayedTextStart();
  const uint32_t rowBytes = uint32_t{Columns()} * 2;
  // A program can store 0 as the column count in the BIOS area; the divisions below would then
  // divide by zero.
  if (rowBytes == 0) {
    changedTextRows_ = kEveryTextRow;
    return;
  }
  if (bytes == 0 || linear + bytes <= start) return;
  // A store that begins before the buffer and runs into it counts from row 0.
  const uint32_t first = (linear > start ? linear - start : 0) / rowBytes;
  const uint32_t last = (linear + bytes - 1 - start) / rowBytes;
  // This also keeps the shift by first below 32. Rows 2 to 4 give (2u << 4) - 1 = 31 without (1u
  // << 2) - 1 = 3, which leaves bits 2, 3 and 4.
  if (first >= kTrackedTextRows) return;
  // Bits first to last.
  changedTextRows_ |=
      (last >= kTrackedTextRows - 1 ? kEveryTextRow : (2u << last) - 1) & ~((1u << first) - 1);
}

uint8_t EmulatedPc::ReadByte(uint16_t segment, uint16_t offset) {
  const uint32_t a = Linear(segment, offset);
  Observe(BusEvent::Kind::kReadByte, a, memory_[a]);
  return memory_[a];
}

void EmulatedPc::WriteByte(uint16_t segment, uint16_t offset, uint8_t value) {
  const uint32_t a = Linear(segment, offset);
  Observe(BusEvent::Kind::kWriteByte, a, value);
  memory_[a] = value;
  // Comes after the store because the mode and column count it consults lie in the same memory and
  // may be what was just written.
  NoteStore(a, 1, false);
  DisplayMayHaveChanged();
}

uint16_t EmulatedPc::ReadWord(uint16_t segment, uint16_t offset) {
  const uint32_t a = Linear(segment, offset);
  // The offset wraps within the segment: a word at offset 0xFFFF has its high byte at offset 0.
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
  // The two bytes are apart when the offset wraps or when the address passes the end of the
  // megabyte.
  NoteStore(a, 2, b != a + 1);
  DisplayMayHaveChanged();
}

void EmulatedPc::CopyToMemory(uint16_t segment, uint16_t offset, const uint8_t* source,
                              uint16_t count) {
  Observe(BusEvent::Kind::kCopy, Linear(segment, offset), count);
  const uint32_t start = Linear(segment, offset);
  // One block copy will do only if neither the 16-bit offset nor the 20-bit address wraps on the
  // way; otherwise each byte needs its own address.
  const bool inPlace = offset + uint32_t{count} <= 0x10000u && start + count <= kMemorySize;
  if (inPlace) {
    if (count > 0) std::memcpy(memory_.get() + start, source, count);
  } else {
    for (uint16_t i = 0; i < count; ++i) {
      memory_[Linear(segment, static_cast<uint16_t>(offset + i))] = source[i];
    }
  }
  NoteStore(start, count, !inPlace);
  DisplayMayHaveChanged();
}

void EmulatedPc::CopyWords(uint16_t segment, uint16_t destinationOffset, uint16_t sourceOffset,
                           uint16_t count) {
  Observe(BusEvent::Kind::kCopyWords, Linear(segment, destinationOffset), count);
  if (count == 0) return;
  const uint32_t bytes = uint32_t{count} * 2;
  const uint32_t to = Linear(segment, destinationOffset);
  const uint32_t from = Linear(segment, sourceOffset);
  // The copy needs both ranges unwrapped, but the row marks depend on the destination alone, so a
  // wrapped source does not mark every row.
  const bool withinSegment =
      destinationOffset + bytes <= 0x10000u && sourceOffset + bytes <= 0x10000u;
  const bool destinationInPlace =
      destinationOffset + bytes <= 0x10000u && to + bytes <= kMemorySize;
  // Lowest word first: a destination that starts inside the source above it
  // takes words already copied, as rep movsw does; otherwise a memmove is the
  // same.
  if (withinSegment && (to <= from || to >= from + bytes) && to + bytes <= kMemorySize &&
      from + bytes <= kMemorySize) {
    std::memmove(memory_.get() + to, memory_.get() + from, bytes);
  } else {
    // With the destination one word above the source, the first word is repeated through the whole
    // range.
    for (uint32_t i = 0; i < bytes; ++i) {
      memory_[Linear(segment, static_cast<uint16_t>(destinationOffset + i))] =
          memory_[Linear(segment, static_cast<uint16_t>(sourceOffset + i))];
    }
  }
  NoteStore(to, bytes, !destinationInPlace);
  DisplayMayHaveChanged();
}

// Callers report to the observer before and call DisplayMayHaveChanged after; only the row marking
// is done here. setWord gets references straight into memory, in ascending order of i.
template <typename SetWord>
void EmulatedPc::StoreWords(uint16_t segment, uint16_t offset, uint16_t count, SetWord setWord) {
  const uint32_t start = Linear(segment, offset);
  const uint32_t bytes = uint32_t{count} * 2;
  const bool inPlace = offset + bytes <= 0x10000u && start + bytes <= kMemorySize;
  if (inPlace) {
    uint8_t* cell = memory_.get() + start;
    for (uint16_t i = 0; i < count; ++i, cell += 2) setWord(i, cell[0], cell[1]);
  } else {
    for (uint16_t i = 0; i < count; ++i) {
      const auto at = static_cast<uint16_t>(offset + i * 2);
      setWord(i, memory_[Linear(segment, at)],
              memory_[Linear(segment, static_cast<uint16_t>(at + 1))]);
    }
  }
  NoteStore(start, bytes, !inPlace);
}

void EmulatedPc::FillWords(uint16_t segment, uint16_t offset, uint16_t value, uint16_t count) {
  Observe(BusEvent::Kind::kFillWords, Linear(segment, offset), count);
  if (count == 0) return;
  const auto valueLow = static_cast<uint8_t>(value & 0xFF);
  const auto valueHigh = static_cast<uint8_t>(value >> 8);
  StoreWords(segment, offset, count, [&](uint16_t, uint8_t& low, uint8_t& high) {
    low = valueLow;
    high = valueHigh;
  });
  DisplayMayHaveChanged();
}

void EmulatedPc::StoreCharacters(uint16_t segment, uint16_t offset, const uint8_t* characters,
                                 uint16_t count, uint8_t attribute) {
  Observe(BusEvent::Kind::kStoreCharacters, Linear(segment, offset), count);
  if (count == 0) return;
  StoreWords(segment, offset, count, [&](uint16_t i, uint8_t& character, uint8_t& cellAttribute) {
    character = characters[i];
    cellAttribute = attribute;
  });
  DisplayMayHaveChanged();
}

uint8_t EmulatedPc::InPort(uint16_t port) {
  uint8_t value = 0xFF;  // nothing answers: the bus floats high
  if (port == io_port::kInputStatus) {
    // Reading the status also resets the attribute controller's flip-flop, so that its next port
    // write is taken as an index.
    value = retrace_.Read();
    attributes_.ResetFlipFlop();
  } else if (AttributeController::Handles(port)) {
    value = attributes_.In(port);
  } else if (VgaDac::Handles(port)) {
    value = dac_.In(port);
  } else if (IntervalTimer::Handles(port)) {
    value = timer_.In(port);
  }
  Observe(BusEvent::Kind::kIn, port, value);
  return value;
}

void EmulatedPc::OutPort(uint16_t port, uint8_t value) {
  Observe(BusEvent::Kind::kOut, port, value);
  if (AttributeController::Handles(port)) {
    // Colour changes alter no cell, so they raise the generation but mark no rows; a renderer has
    // to watch both.
    if (attributes_.Out(port, value)) ++videoGeneration_;
  } else if (VgaDac::Handles(port)) {
    if (dac_.Out(port, value)) ++videoGeneration_;
  } else if (IntervalTimer::Handles(port)) {
    // Out returns true only when the sound changes, so writing the same divisor again does not
    // reach SpeakerChanged.
    if (timer_.Out(port, value)) SpeakerChanged(timer_.SpeakerSounding(), timer_.SpeakerDivisor());
  }
  DisplayMayHaveChanged();
}

void EmulatedPc::DisableInterrupts() {
  Observe(BusEvent::Kind::kCli, 0, 0);
  interruptsEnabled_ = false;
}

void EmulatedPc::EnableInterrupts() {
  Observe(BusEvent::Kind::kSti, 0, 0);
  interruptsEnabled_ = true;
}

void EmulatedPc::SetCursorPosition(uint8_t column, uint8_t row) {
  // This bypasses NoteStore, so the generation is raised by hand; the text is unchanged and no row
  // is marked.
  bios_.SetCursorPosition(CellPosition{column, row});
  ++videoGeneration_;
  DisplayMayHaveChanged();
}

void EmulatedPc::SetCursorShape(uint16_t shape) {
  bios_.SetCursorShape(shape);
  ++videoGeneration_;
  DisplayMayHaveChanged();
}

uint8_t EmulatedPc::QueryEgaInformation(uint8_t) {
  return 0x03;  // a VGA BIOS answers: colour, 256 KiB
}

InterruptHandler EmulatedPc::GetInterruptVector(uint8_t number) { return vectors_[number]; }

void EmulatedPc::SetInterruptVector(uint8_t number, InterruptHandler handler) {
  vectors_[number] = handler;
}

const uint8_t* EmulatedPc::DisplayedText() const { return memory_.get() + DisplayedTextStart(); }

uint16_t EmulatedPc::Cell(uint8_t column, uint8_t row) const {
  // With 80 columns, column 5 of row 2 is cell 165, 330 bytes into the buffer.
  const uint8_t* cell = DisplayedText() + (row * Columns() + column) * 2;
  return static_cast<uint16_t>(cell[0] | (cell[1] << 8));
}

uint32_t EmulatedPc::ColourRgb(uint8_t colour) const {
  const VgaDac::Entry& entry = dac_.At(attributes_.DacIndex(colour));
  // Adding 31 rounds to the nearest value: 63 gives 255, and 42 gives 10741 / 63 = 170.
  auto widen = [](uint8_t v) { return static_cast<uint32_t>((v * 255 + 31) / 63); };
  return (widen(entry[0]) << 16) | (widen(entry[1]) << 8) | widen(entry[2]);
}

void EmulatedPc::SpeakerChanged(bool, uint16_t) {}

void EmulatedPc::ServiceTimer(uint64_t nowMicroseconds) {
  // This uses up the elapsed time even while interrupts are disabled, so ticks that fall then are
  // dropped, not delivered later.
  const uint64_t ticks = timer_.SystemTicksUntil(nowMicroseconds);
  for (uint64_t i = 0; i < ticks; ++i) {
    // Flag and vector are looked up afresh for each tick, since a handler may change either.
    if (interruptsEnabled_ && vectors_[kTimerInterrupt]) vectors_[kTimerInterrupt]();
  }
}

}  // namespace velko
