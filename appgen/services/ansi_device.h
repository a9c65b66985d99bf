// The ANSI console device: an output stream that interprets the control
// characters BEL, BS, LF, FF, CR and ESC and the control sequences ESC [ ...
// A B C D F H J K m s u, and draws every other byte as its CP437 glyph.
//
// The device has no screen of its own: it draws with the console's TextAttr,
// moves the console's hardware cursor and stays inside the console's window,
// so console colour changes and device output mix freely.
//
// The interpreter is one state machine: each byte falls in a class (a glyph,
// a parameter byte, a final byte, '[', one of the control characters), and
// a table of states by classes gives the action and the next state. Each
// final byte it performs has one method. A run of bytes with the same
// action that stays in the same state (the glyphs of a line, the parameter
// bytes of a sequence) is taken as a run: the same transitions, done at
// once.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/pascal_string.h"

namespace velko {

class AnsiDevice;
enum class AnsiAction : uint8_t;  // what the interpreter does with a byte

enum class StreamMode : uint8_t { kClosed, kInput, kOutput };
enum class OpenMode : uint8_t { kInput, kOutput, kAppend };

// A text stream whose driver is the device. Bytes written collect in a
// 128-byte buffer; a full buffer is handed to the driver's transfer, and
// every write operation ends with the driver's flush, so what was written
// has been interpreted when the write returns. The interpreter's state
// lives in the device, so a sequence may be cut anywhere.
class AnsiStream {
 public:
  static constexpr uint8_t kBufferSize = 128;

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
  uint8_t buffer_[kBufferSize] = {};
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
  bool InSequence() const { return state_ == State::kSequence; }
  // What NextParam has not taken of the text.
  PascalString ParamText() const {
    PascalString rest;
    rest.Append(paramText_.View().substr(textTaken_));
    return rest;
  }
  uint8_t LastChar() const { return lastChar_; }
  uint8_t SavedColumn() const { return savedColumn_; }
  uint8_t SavedRow() const { return savedRow_; }

  // The stream driver: open, transfer, flush and close.
  bool DriverOpen(AnsiStream& stream, OpenMode mode);
  bool DriverTransfer(AnsiStream& stream);
  bool DriverFlush(AnsiStream& stream);
  bool DriverClose(AnsiStream& stream);

 private:
  // Ground: bytes are drawn or acted on. Escape: an ESC waits for the next
  // byte. Sequence: ESC [ came, and parameter bytes are collected.
  enum class State : uint8_t { kGround, kEscape, kSequence };

  // The device's primitives; positions are 0-based screen coordinates.
  CellPosition GetCursor();
  void SetCursor(int column, int row);  // clamped to the window
  void PutCell(uint8_t ch);
  void ScrollWindowUp();
  // Takes the next field from ParamText and converts it: its value (0 when
  // there is none), and the text up to the ';' after it leaves ParamText.
  int16_t NextParam();
  void DetectSnow();

  void InterpretBuffer(AnsiStream& stream);
  // Steps the machine through the bytes, taking runs at once.
  void Interpret(const uint8_t* bytes, uint8_t count);
  void PerformControl(AnsiAction action, uint8_t ch);
  // A run of glyphs in Ground (at least one), the parameter bytes of a
  // sequence (perhaps none), and ESC [ with what follows of its sequence;
  // each returns how many bytes it took.
  uint8_t PrintRun(const uint8_t* chars, uint8_t available);
  uint8_t CollectRun(const uint8_t* bytes, uint8_t available);
  uint8_t SequenceRun(const uint8_t* bytes, uint8_t available);
  uint8_t MeasureShortFields(const uint8_t* text, uint8_t room);

  // The control characters.
  void Print(uint8_t ch);
  void CarriageReturn();
  void LineFeed();
  void Backspace();
  void Bell();
  void BeginSequence();

  // The final byte's sequence, its fields read from text: the parameter
  // text, or the bytes in the stream's buffer when the whole sequence came
  // in one (so they need no copy); ParamText keeps what the fields did not
  // take. Then one method for each final byte (F is H's).
  void PerformSequence(uint8_t final, const uint8_t* text, uint8_t length);
  void Perform(uint8_t final);
  void CursorMove(uint8_t final);  // A B C D
  void CursorPosition();           // H, F
  void EraseInDisplay();           // J
  void EraseInLine();              // K
  void SelectGraphicRendition();   // m
  void SaveCursorPosition();       // s
  void RestoreCursorPosition();    // u
  void MoveCursor(int columnStep, int rowStep, int16_t count);

  Console& console_;
  AnsiStream output_;
  AnsiStream input_;
  State state_ = State::kGround;
  PascalString paramText_;  // from ESC [ on
  uint8_t textTaken_ = 0;   // by NextParam
  // The text the sequence being performed reads its fields from.
  const uint8_t* fields_ = nullptr;
  uint8_t fieldsLength_ = 0;
  // The fields of a short text whole in the buffer, as MeasureShortFields
  // read them: each value, and where the text after it starts. NextParam
  // takes them before reading the text.
  static constexpr uint8_t kShortFields = 3;
  uint8_t shortFields_ = 0;
  uint8_t shortValue_[kShortFields] = {};
  uint8_t shortEnd_[kShortFields] = {};
  uint8_t fieldsTaken_ = 0;
  uint8_t lastChar_ = 0;
  uint8_t savedColumn_ = 0;
  uint8_t savedRow_ = 0;
};

}  // namespace velko
