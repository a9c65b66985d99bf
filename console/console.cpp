/*
 * Turns text output, window operations and key reads into video memory accesses, port writes and
 * BIOS-level calls on a Machine. Text enters through ConsoleOutput, which tries a whole run first
 * and otherwise goes character by character, storing cells, moving the hardware cursor and
 * scrolling the window when a line feed falls on its bottom row. The cursor lives in the Machine,
 * while the window corners, the current attribute and a half-delivered extended key are kept in
 * Console. Cell stores pass through one choice between a direct store and one that waits for the
 * retrace. Break requests take effect only where CheckBreak is called, which is around key reads
 * and after each public write.
 */
#include "console/console.h"

namespace velko {
namespace {

constexpr uint8_t kBlank = ' ';

// The character takes the low byte and the attribute the high byte: 'A' (0x41) in 0x1F gives
// 0x1F41.
uint16_t MakeCell(uint8_t character, uint8_t attribute) {
  return static_cast<uint16_t>((attribute << 8) | character);
}

}  // namespace

Console::Console(Machine& machine, Runtime& runtime)
    : machine_(machine), runtime_(runtime), output_(*this) {
  windowBottomRight_ = CellPosition{static_cast<uint8_t>(ScreenColumns() - 1),
                                    static_cast<uint8_t>(ScreenRows() - 1)};
  // The attribute is the cell's high byte; the mask 0x7F drops bit 7, so a blinking 0x87 under the
  // cursor starts the console in 0x07.
  const uint8_t attribute = static_cast<uint8_t>((ReadCell(ScreenCursor()) >> 8) & 0x7F);
  textAttr_ = attribute;
  normalAttribute_ = attribute;
  snowAvoidance_ = AdapterShowsSnow(machine_);
}

bool AdapterShowsSnow(Machine& machine) {
  constexpr uint8_t kNoEgaReply = 0xFF;
  if (machine.ReadByte(segment::kBiosData, bios_data::kVideoMode) == kMonochromeMode) return false;
  return machine.QueryEgaInformation(kNoEgaReply) == kNoEgaReply;
}

// Bit 7 is taken from colour as well as the low four bits, so the old blink is replaced too: 0x17
// with colour 0x8E becomes 0x9E.
void Console::SetForeground(uint8_t colour) {
  textAttr_ = static_cast<uint8_t>((textAttr_ & 0x70) | (colour & 0x8F));
}

// Keeps foreground and blink and uses only three bits of colour, so bit 3 can't spill into blink:
// 0x9E with colour 4 becomes 0xCE.
void Console::SetBackground(uint8_t colour) {
  textAttr_ = static_cast<uint8_t>((textAttr_ & 0x8F) | ((colour & 0x07) << 4));
}

// Equal corners are accepted and give a window one cell wide or high. A rejected call leaves both
// window and cursor alone; an accepted one moves the cursor to the new top left corner.
void Console::SetWindow(CellPosition topLeft, CellPosition bottomRight) {
  if (topLeft.column > bottomRight.column || topLeft.row > bottomRight.row) return;
  if (bottomRight.column >= ScreenColumns() || bottomRight.row >= ScreenRows()) return;
  windowTopLeft_ = topLeft;
  windowBottomRight_ = bottomRight;
  SetScreenCursor(topLeft);
}

uint16_t Console::VideoSegment() {
  return machine_.ReadByte(segment::kBiosData, bios_data::kVideoMode) == kMonochromeMode
             ? segment::kMonochromeText
             : segment::kColourText;
}

uint8_t Console::ScreenColumns() {
  return static_cast<uint8_t>(machine_.ReadWord(segment::kBiosData, bios_data::kColumns));
}

// The BIOS byte holds the last row's number, so 49 means 50 rows. Zero is taken as no information
// and gives 25.
uint8_t Console::ScreenRows() {
  const uint8_t rowsMinusOne = machine_.ReadByte(segment::kBiosData, bios_data::kRowsMinusOne);
  return rowsMinusOne == 0 ? 25 : static_cast<uint8_t>(rowsMinusOne + 1);
}

uint16_t Console::ReadCell(CellPosition position) {
  // Two bytes per cell: on an 80-column screen, row 24, column 79 is cell 1999 and so offset 3998.
  // The position isn't checked against the screen.
  const uint16_t offset =
      static_cast<uint16_t>((position.row * ScreenColumns() + position.column) * 2);
  return machine_.ReadWord(VideoSegment(), offset);
}

void Console::StoreCell(CellPosition position, uint16_t cell) {
  const uint16_t offset =
      static_cast<uint16_t>((position.row * ScreenColumns() + position.column) * 2);
  StoreWord(VideoSegment(), offset, cell);
}

void Console::StoreWord(uint16_t segment, uint16_t offset, uint16_t cell) {
  if (!snowAvoidance_) {
    machine_.WriteWord(segment, offset, cell);
    return;
  }
  // On a CGA a store outside the retrace shows as snow: wait for the end of
  // a retrace in progress, then store at the start of the next one with
  // interrupts off so that the store lands inside it.
  while ((machine_.InPort(io_port::kInputStatus) & input_status::kDisplayRetrace) != 0) {
  }
  machine_.DisableInterrupts();
  while ((machine_.InPort(io_port::kInputStatus) & input_status::kAnyRetrace) == 0) {
  }
  machine_.WriteWord(segment, offset, cell);
  machine_.EnableInterrupts();
}

void Console::StoreRun(CellPosition position, const uint8_t* characters, uint8_t count,
                       uint8_t attribute) {
  const uint16_t segment = VideoSegment();
  uint16_t offset = static_cast<uint16_t>((position.row * ScreenColumns() + position.column) * 2);
  if (snowAvoidance_) {
    // Each cell waits for its own retrace here, so a long run takes visibly longer than the block
    // store below.
    for (uint8_t i = 0; i < count; ++i, offset = static_cast<uint16_t>(offset + 2)) {
      StoreWord(segment, offset, MakeCell(characters[i], attribute));
    }
    return;
  }
  machine_.StoreCharacters(segment, offset, characters, count, attribute);
}

void Console::Blank(uint16_t segment, uint16_t offset, uint16_t count) {
  const uint16_t blank = MakeCell(kBlank, textAttr_);
  if (!snowAvoidance_) {
    machine_.FillWords(segment, offset, blank, count);
    return;
  }
  for (uint16_t i = 0; i < count; ++i, offset = static_cast<uint16_t>(offset + 2)) {
    StoreWord(segment, offset, blank);
  }
}

// Rows are handled from top to bottom because each one overwrites the row above it; the other
// order would copy the bottom row into every row. With top equal to bottom nothing moves.
void Console::MoveRowsUp(uint16_t segment, uint16_t columns, uint8_t top, uint8_t bottom) {
  const uint16_t left = windowTopLeft_.column;
  const auto width = static_cast<uint16_t>(windowBottomRight_.column - left + 1);
  auto offsetOf = [columns](uint16_t column, uint16_t row) {
    return static_cast<uint16_t>((row * columns + column) * 2);
  };
  if (!snowAvoidance_) {
    // At full width, rows 0 to 24 of 80 columns become one copy of 24 * 80 = 1920 words. Source
    // and destination overlap, the destination lying lower, so CopyWords must cope with that.
    if (width == columns) {
      // Whole rows lie one after another: one block.
      machine_.CopyWords(segment, offsetOf(0, top), offsetOf(0, top + 1u),
                         static_cast<uint16_t>((bottom - top) * columns));
      return;
    }
    for (uint16_t row = top; row < bottom; ++row) {
      machine_.CopyWords(segment, offsetOf(left, row), offsetOf(left, row + 1u), width);
    }
    return;
  }
  for (uint16_t row = top; row < bottom; ++row) {
    for (uint16_t column = left; column < left + width; ++column) {
      const uint16_t below = machine_.ReadWord(segment, offsetOf(column, row + 1u));
      StoreWord(segment, offsetOf(column, row), below);
    }
  }
}

void Console::ScrollWindowUp() {
  // The mode and the row length cannot change during a scroll: read them once.
  const uint16_t segment = VideoSegment();
  const uint16_t columns = ScreenColumns();
  MoveRowsUp(segment, columns, windowTopLeft_.row, windowBottomRight_.row);
  // The move leaves the old bottom row in place as a duplicate of the row above, so it is blanked
  // last.
  Blank(segment,
        static_cast<uint16_t>((windowBottomRight_.row * columns + windowTopLeft_.column) * 2),
        static_cast<uint16_t>(windowBottomRight_.column - windowTopLeft_.column + 1));
}

void Console::ClearScreen() {
  const uint16_t segment = VideoSegment();
  const uint16_t columns = ScreenColumns();
  const auto width = static_cast<uint16_t>(windowBottomRight_.column - windowTopLeft_.column + 1);
  const auto rows = static_cast<uint16_t>(windowBottomRight_.row - windowTopLeft_.row + 1);
  const auto first =
      static_cast<uint16_t>((windowTopLeft_.row * columns + windowTopLeft_.column) * 2);
  if (width == columns) {
    Blank(segment, first, static_cast<uint16_t>(rows * columns));
  } else {
    // A narrower window is blanked row by row, since one block would also wipe the cells beside
    // it. In an 80-column screen, successive rows start 160 bytes apart.
    for (uint16_t row = 0; row < rows; ++row) {
      Blank(segment, static_cast<uint16_t>(first + row * columns * 2), width);
    }
  }
  SetScreenCursor(windowTopLeft_);
}

void Console::ClearToEndOfLine() {
  const CellPosition cursor = ScreenCursor();
  // Right of the window the count below would be zero or wrap: with the edge at 39 and the cursor
  // at 41 it would be 65535 cells.
  if (cursor.column > windowBottomRight_.column) return;
  const uint16_t columns = ScreenColumns();
  Blank(VideoSegment(), static_cast<uint16_t>((cursor.row * columns + cursor.column) * 2),
        static_cast<uint16_t>(windowBottomRight_.column - cursor.column + 1));
}

void Console::GotoXY(uint8_t column, uint8_t row) {
  if (column < 1 || row < 1) return;
  // The sums are wider than a byte, so a large argument can't wrap back into the window: left edge
  // 10 and column 255 give 264, which is refused.
  const unsigned screenColumn = windowTopLeft_.column + column - 1u;
  const unsigned screenRow = windowTopLeft_.row + row - 1u;
  if (screenColumn > windowBottomRight_.column || screenRow > windowBottomRight_.row) return;
  SetScreenCursor(
      CellPosition{static_cast<uint8_t>(screenColumn), static_cast<uint8_t>(screenRow)});
}

uint8_t Console::WindowCursorColumn() {
  return static_cast<uint8_t>(ScreenCursor().column - windowTopLeft_.column + 1);
}

uint8_t Console::WindowCursorRow() {
  return static_cast<uint8_t>(ScreenCursor().row - windowTopLeft_.row + 1);
}

bool Console::KeyWaiting() { return hasPendingScanCode_ || machine_.KeyAvailable(); }

// An extended key takes two calls: F1 returns 0 first and its scan code 0x3B on the next call,
// which reads nothing from the machine.
uint8_t Console::ReadKeyCode() {
  if (hasPendingScanCode_) {
    hasPendingScanCode_ = false;
    return pendingScanCode_;
  }
  // Checked before the read so that a recorded request doesn't wait for another key, and again
  // afterwards for one recorded meanwhile.
  CheckBreak();
  const KeyStroke key = machine_.ReadKey();
  CheckBreak();
  if (key.character == 0) {
    pendingScanCode_ = key.scanCode;
    hasPendingScanCode_ = true;
  }
  return key.character;
}

void Console::WaitForKey() {
  while (!KeyWaiting()) machine_.WaitForInput();
}

// The request is cleared before anything is written, so it is acted on once. The text goes out
// through Put because Write would call back into this method. The pending scan code is dropped
// together with the flushed keys.
void Console::CheckBreak() {
  if (!machine_.BreakRequested()) return;
  machine_.ClearBreakRequest();
  machine_.FlushKeyboard();
  hasPendingScanCode_ = false;
  for (uint8_t ch : {uint8_t{'^'}, uint8_t{'C'}, uint8_t{'\r'}, uint8_t{'\n'}}) output_.Put(ch);
  runtime_.EndProgram(255);
}

// Widened before multiplying: 65535 ms is 65,535,000 microseconds, far beyond 16 bits.
void Console::DelayMs(uint16_t milliseconds) { machine_.Delay(uint32_t{milliseconds} * 1000u); }

void Console::DelayMicroseconds(uint32_t microseconds) { machine_.Delay(microseconds); }

void Console::ToneOn(uint16_t hertz) {
  // The divisor must fit the timer's 16 bits: at a clock of about 1.19 MHz, 19 Hz gives roughly
  // 62,800, but 18 Hz would exceed 65,535. This also keeps zero out of the division.
  if (hertz <= 18) return;
  const uint16_t divisor = static_cast<uint16_t>(kTimerClockHz / hertz);
  // Timer channel 2, low byte then high byte, square wave mode.
  machine_.OutPort(io_port::kTimerCommand, timer_command::kChannel2SquareWave);
  machine_.OutPort(io_port::kTimerChannel2, static_cast<uint8_t>(divisor & 0xFF));
  machine_.OutPort(io_port::kTimerChannel2, static_cast<uint8_t>(divisor >> 8));
  // Gate the timer to the speaker and switch the speaker on.
  machine_.OutPort(
      io_port::kSpeakerControl,
      static_cast<uint8_t>(machine_.InPort(io_port::kSpeakerControl) | speaker_control::kOn));
}

// Clears just the speaker bits, as the other bits of this port belong to other hardware.
void Console::ToneOff() {
  machine_.OutPort(
      io_port::kSpeakerControl,
      static_cast<uint8_t>(machine_.InPort(io_port::kSpeakerControl) & ~speaker_control::kOn));
}

// Does no break check itself; its callers do that, which lets CheckBreak use it.
void ConsoleOutput::Put(uint8_t ch) {
  Console& c = console_;
  CellPosition cursor = c.ScreenCursor();
  const CellPosition topLeft = c.windowTopLeft_;
  const CellPosition bottomRight = c.windowBottomRight_;
  bool lineFeed = false;
  switch (ch) {
    case '\r':
      cursor.column = topLeft.column;
      break;
    case '\n':
      lineFeed = true;
      break;
    case 0x08:
      if (cursor.column > topLeft.column) --cursor.column;
      break;
    case 0x07:
      c.ToneOn(800);
      c.DelayMs(250);
      c.ToneOff();
      break;
    default:
      c.StoreCell(cursor, MakeCell(ch, c.textAttr_));
      // The wrap happens as soon as the last column is filled, not at the next character. In a
      // full 80x25 window, a character at column 79 of row 24 scrolls at once and leaves the
      // cursor at column 0 of row 24.
      if (cursor.column < bottomRight.column) {
        ++cursor.column;
      } else {
        cursor.column = topLeft.column;
        lineFeed = true;
      }
      break;
  }
  if (lineFeed) {
    if (cursor.row < bottomRight.row) {
      ++cursor.row;
    } else {
      c.ScrollWindowUp();
    }
  }
  c.SetScreenCursor(cursor);
}

void ConsoleOutput::Write(uint8_t ch) {
  Put(ch);
  console_.CheckBreak();
}

bool ConsoleOutput::PutRun(std::string_view text) {
  if (text.empty()) return true;
  for (char ch : text) {
    const auto byte = static_cast<uint8_t>(ch);
    if (byte == '\r' || byte == '\n' || byte == 0x08 || byte == 0x07) return false;
  }
  Console& c = console_;
  const CellPosition cursor = c.ScreenCursor();
  // With the right edge at 79 and the cursor at 70, nine characters fit and leave the cursor at
  // 79; a tenth would fill the last column and need Put's wrap.
  if (cursor.column + text.size() > c.windowBottomRight_.column) return false;
  const uint16_t segment = c.VideoSegment();
  auto offset = static_cast<uint16_t>((cursor.row * c.ScreenColumns() + cursor.column) * 2);
  for (char ch : text) {
    c.StoreWord(segment, offset, MakeCell(static_cast<uint8_t>(ch), c.textAttr_));
    offset = static_cast<uint16_t>(offset + 2);
  }
  c.SetScreenCursor(CellPosition{static_cast<uint8_t>(cursor.column + text.size()), cursor.row});
  return true;
}

void ConsoleOutput::Write(std::string_view text) {
  // A refused run has stored nothing, so starting again from its first character prints nothing
  // twice.
  if (!PutRun(text)) {
    for (char ch : text) Put(static_cast<uint8_t>(ch));
  }
  console_.CheckBreak();
}

void ConsoleOutput::WriteLine(std::string_view text) {
  if (!PutRun(text)) {
    for (char ch : text) Put(static_cast<uint8_t>(ch));
  }
  Put('\r');
  Put('\n');
  // Checked after the line end, so the "^C" of a break starts on a fresh line.
  console_.CheckBreak();
}

}  // namespace velko
