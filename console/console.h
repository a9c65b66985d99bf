// The console services: a text screen with a window, a current attribute and
// a hardware cursor, the keyboard with extended keys and break detection, a
// delay, the speaker, and the console's own text output stream. Written once
// over the Machine, so every platform gets the same behaviour.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/machine.h"
#include "console/pascal_string.h"
#include "console/runtime.h"

namespace velko {

class Console;

// The console's text stream (the final messages of a program): characters go
// to the cursor in TextAttr and the cursor advances, wrapping at the window's
// right edge; CR returns to the left edge; LF moves down and scrolls the window
// at its bottom; BS moves one cell left. After each write a pending break
// request ends the program.
class ConsoleOutput {
 public:
  explicit ConsoleOutput(Console& console) : console_(console) {}
  void Write(uint8_t ch);
  void Write(std::string_view text);
  void WriteLine(std::string_view text);

 private:
  friend class Console;
  void Put(uint8_t ch);
  // A run of ordinary characters that ends left of the window's right edge
  // goes into its row with one cursor read and one placement, where Put
  // reads and places the cursor for every character (the intro writes 1.8
  // million of them). Returns false, having done nothing, for any other run.
  bool PutRun(std::string_view text);

  Console& console_;
};

class Console {
 public:
  // Console start: the window is the whole screen; TextAttr and
  // NormalAttribute take the attribute under the cursor without blink;
  // SnowAvoidance is set on a CGA (colour mode without an EGA or VGA BIOS).
  Console(Machine& machine, Runtime& runtime);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Machine& machine() { return machine_; }
  Runtime& runtime() { return runtime_; }
  ConsoleOutput& Output() { return output_; }

  // Attributes.
  uint8_t TextAttr() const { return textAttr_; }
  void SetTextAttr(uint8_t attribute) { textAttr_ = attribute; }
  uint8_t NormalAttribute() const { return normalAttribute_; }
  void SetForeground(uint8_t colour);  // TextAttr := (TextAttr and 0x70) or colour
  void SetBackground(uint8_t colour);  // bits 4-6 := colour
  void RestoreNormalAttribute() { textAttr_ = normalAttribute_; }

  // The window, 0-based, inclusive corners.
  CellPosition WindowTopLeft() const { return windowTopLeft_; }
  CellPosition WindowBottomRight() const { return windowBottomRight_; }
  // Sets the window; corners outside the screen or crossed are ignored.
  void SetWindow(CellPosition topLeft, CellPosition bottomRight);

  // Screen.
  void ClearScreen();                        // window blanked in TextAttr; cursor to 1,1
  void ClearToEndOfLine();                   // cursor cell to the window's right edge; cursor stays
  void GotoXY(uint8_t column, uint8_t row);  // 1-based, window-relative; outside: no move
  // The cursor as GotoXY takes it: 1-based, window-relative.
  uint8_t WindowCursorColumn();
  uint8_t WindowCursorRow();

  // Keyboard.
  bool KeyWaiting();      // a key or a pending scan code waits; consumes nothing
  uint8_t ReadKeyCode();  // waits; an extended key gives 0, then its scan code
  // Waits until KeyWaiting, blocking in the platform rather than spinning.
  void WaitForKey();
  // Acts on a recorded break request: flushes the keyboard, writes "^C" and
  // CR LF at the cursor and ends the program with exit code 255. Key reads and
  // console output call it; a program that reads no keys calls it itself.
  void CheckBreak();

  // Time and sound.
  void DelayMs(uint16_t milliseconds);
  void DelayMicroseconds(uint32_t microseconds);
  void ToneOn(uint16_t hertz);  // 18 Hz or less is ignored
  void ToneOff();

  // Video memory as the console sees it: the segment the BIOS mode selects,
  // rows as long as the BIOS column count, and cell stores that wait for a
  // display retrace while SnowAvoidance is on.
  bool SnowAvoidance() const { return snowAvoidance_; }
  void SetSnowAvoidance(bool on) { snowAvoidance_ = on; }
  uint16_t VideoSegment();
  uint8_t ScreenColumns();
  uint8_t ScreenRows();
  uint16_t ReadCell(CellPosition position);
  void StoreCell(CellPosition position, uint16_t cell);
  // Stores count cells along a row from position on, one character each from
  // characters and all in one attribute; the caller keeps them inside the
  // row. Without snow avoidance it is one block store (Machine's
  // StoreCharacters).
  void StoreRun(CellPosition position, const uint8_t* characters, uint8_t count, uint8_t attribute);
  // The hardware cursor: 0-based, on the whole screen; setting it is
  // unchecked.
  CellPosition ScreenCursor() { return machine_.GetCursorPosition(); }
  void SetScreenCursor(CellPosition position) {
    machine_.SetCursorPosition(position.column, position.row);
  }
  // Moves the window's rows up by one within its columns; the bottom row is
  // filled with blanks in TextAttr.
  void ScrollWindowUp();

 private:
  friend class ConsoleOutput;
  void StoreWord(uint16_t segment, uint16_t offset, uint16_t cell);
  // count cells from offset on blanked in TextAttr: one block store, or one
  // store at a time when snow avoidance waits for the retrace.
  void Blank(uint16_t segment, uint16_t offset, uint16_t count);
  // The cells of the window's columns in each row from top to the bottom row
  // move up by one row.
  void MoveRowsUp(uint16_t segment, uint16_t columns, uint8_t top, uint8_t bottom);

  Machine& machine_;
  Runtime& runtime_;
  ConsoleOutput output_;
  uint8_t textAttr_ = 0x07;
  uint8_t normalAttribute_ = 0x07;
  CellPosition windowTopLeft_;
  CellPosition windowBottomRight_;
  bool snowAvoidance_ = false;
  uint8_t pendingScanCode_ = 0;
  bool hasPendingScanCode_ = false;
};

// Whether stores into video memory outside a display retrace show as snow:
// on a CGA, that is in a colour mode without an EGA or VGA BIOS. A CGA BIOS
// has no EGA-information service (INT 10h, 12h/10h), so the preset reply
// 0xFF comes back unchanged; mode 7 is a monochrome adapter, never asked.
bool AdapterShowsSnow(Machine& machine);

// The attribute with a given foreground and background, for readability.
constexpr uint8_t MakeAttribute(uint8_t foreground, uint8_t background) {
  return static_cast<uint8_t>((background << 4) | foreground);
}

}  // namespace velko
