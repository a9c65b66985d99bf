// The ANSI console device: an output stream that interprets the control
// characters BEL, BS, LF, FF, CR and ESC and the control sequences ESC [ ...
// A B C D F H J K m s u, and draws every other byte as its CP437 glyph.
//
// The device has no screen of its own: it draws with the console's TextAttr,
// moves the console's hardware cursor and stays inside the console's window,
// so console colour changes and device output mix freely.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/pascal_string.h"

namespace velko {

class AnsiDevice;
struct LeadingFields;
struct ShortFields;

enum class StreamMode : uint8_t { kClosed, kInput, kOutput };
enum class OpenMode : uint8_t { kInput, kOutput, kAppend };

// A text stream whose driver is the device. Bytes written collect in a
// 128-byte buffer; a full buffer is handed to the driver's transfer, and
// every write operation ends with the driver's flush, so what was written
// has been interpreted when the write returns.
//
// A write of a string that fills the buffer and goes on lets the transfer
// look ahead: up to kLookAhead of the bytes that follow lie after the
// buffer's, so that a control sequence the buffer's end cuts is read whole,
// and those the device took are not put in the buffer again. The device
// interprets the same bytes in the same order either way.
class AnsiStream {
 public:
  static constexpr uint8_t kBufferSize = 128;
  static constexpr uint8_t kLookAhead = 16;

  explicit AnsiStream(AnsiDevice& device) : device_(device) {}
  AnsiStream(const AnsiStream&) = delete;
  AnsiStream& operator=(const AnsiStream&) = delete;

  // Mode closed, buffer empty, the device as driver.
  void Prepare();

  // The four driver operations. Each reports success.
  bool Open(OpenMode mode);
  bool Transfer();
  bool Flush();
  bool Close();

  // Write operations: one character, or a string. Writing to a stream that
  // is not open for output changes nothing.
  void Write(uint8_t ch);
  void Write(std::string_view text);
  void Write(const PascalString& text);

  // Reading finds the end of input at once: it yields no character and
  // reports no error.
  bool Read(uint8_t& ch);

  StreamMode Mode() const { return mode_; }
  uint8_t FillCount() const { return fill_; }

 private:
  friend class AnsiDevice;
  void Put(uint8_t ch);

  AnsiDevice& device_;
  StreamMode mode_ = StreamMode::kClosed;
  uint8_t fill_ = 0;
  // Bytes after the buffer's that the transfer may read, and how many of
  // them it took; both 0 but during a write's transfer.
  uint8_t lookAhead_ = 0;
  uint8_t lookAheadTaken_ = 0;
  uint8_t buffer_[kBufferSize + kLookAhead] = {};
};

class AnsiDevice {
 public:
  explicit AnsiDevice(Console& console);
  AnsiDevice(const AnsiDevice&) = delete;
  AnsiDevice& operator=(const AnsiDevice&) = delete;

  // Start-up: both streams prepared, AnsiOutput opened for output, AnsiInput
  // for input, then DetectSnow. Run once, after the console has started and
  // before anything is written to AnsiOutput.
  void StartAnsiDevice();

  AnsiStream& AnsiOutput() { return output_; }
  // Opened at start-up and never read by the programs: the device is a text
  // file with an input side, and a program written against it may read it
  // (it finds the end of input at once), so it is opened as the kit opens
  // it.
  AnsiStream& AnsiInput() { return input_; }

  // Interprets one byte. The output stream's transfer and flush call it.
  void AnsiPutChar(uint8_t ch);

  // The interpreter's state, which lives for the whole run.
  bool InSequence() const { return inSequence_; }
  const PascalString& ParamText() const { return paramText_; }
  uint8_t LastChar() const { return lastChar_; }
  uint8_t SavedColumn() const { return savedColumn_; }
  uint8_t SavedRow() const { return savedRow_; }

  // The stream driver: open, transfer, flush and close.
  bool DriverOpen(AnsiStream& stream, OpenMode mode);
  bool DriverTransfer(AnsiStream& stream);
  bool DriverFlush(AnsiStream& stream);
  bool DriverClose(AnsiStream& stream);

 private:
  // The device's primitives; positions are 0-based screen coordinates.
  CellPosition GetCursor();
  void SetCursor(int column, int row);  // clamped to the window
  void PutCell(uint8_t ch);
  void ScrollWindowUp();
  int16_t NextParam();
  // The field that starts at `at`, which moves past it and its ';'.
  int16_t ParamAt(uint8_t& at) const;
  void DetectSnow();

  void InterpretBuffer(AnsiStream& stream);
  void Print(uint8_t ch);
  // Prints a run of the available bytes; returns how many it took (at least
  // one).
  uint8_t PrintRun(const uint8_t* chars, uint8_t available);
  void CarriageReturn();
  void LineFeed();
  void Backspace();
  void Bell();
  void CollectParameter(uint8_t ch);
  uint8_t BeginSequence(const uint8_t* bytes, uint8_t available);
  bool PerformShortSequence(uint8_t final, const ShortFields& fields);
  uint8_t BeginLongSequence(const uint8_t* bytes, uint8_t available);
  bool PerformWithFields(uint8_t final, const LeadingFields& fields, const uint8_t* text,
                         uint8_t length);
  uint8_t CollectParameters(const uint8_t* bytes, uint8_t available);
  void PerformSequence(uint8_t final);
  void MoveCursor(int columnStep, int rowStep, int16_t count);
  void Position(int16_t row, int16_t column);
  void SetAttributes();

  Console& console_;
  AnsiStream output_;
  AnsiStream input_;
  bool inSequence_ = false;
  PascalString paramText_;
  uint8_t lastChar_ = 0;
  uint8_t savedColumn_ = 0;
  uint8_t savedRow_ = 0;
};

}  // namespace velko
