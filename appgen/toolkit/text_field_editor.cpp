#include "appgen/toolkit/text_field_editor.h"

#include "appgen/toolkit/direct_screen_writer.h"
#include "appgen/toolkit/field_key.h"

namespace velko {
namespace {

constexpr bool IsSpace(uint8_t ch) { return ch == 32; }
constexpr bool IsPunctuation(uint8_t ch) {
  return (ch >= 33 && ch <= 47) || (ch >= 58 && ch <= 64) || (ch >= 91 && ch <= 96);
}
constexpr bool IsDigit(uint8_t ch) { return ch >= '0' && ch <= '9'; }
constexpr bool IsCapital(uint8_t ch) { return ch >= 'A' && ch <= 'Z'; }
constexpr bool IsSmall(uint8_t ch) { return ch >= 'a' && ch <= 'z'; }
constexpr bool IsLetter(uint8_t ch) { return IsCapital(ch) || IsSmall(ch); }
// CP437 line drawing, accented letters and symbols.
constexpr bool IsHigh(uint8_t ch) { return ch >= 128; }

// Whether typing ch may enter it into a field of this kind. The codes
// 123-127 and the control codes belong to no class and are never entered.
bool KindAccepts(FieldKind kind, uint8_t ch) {
  const bool ascii = IsSpace(ch) || IsPunctuation(ch) || IsDigit(ch) || IsLetter(ch);
  switch (kind) {
    case FieldKind::kText:
    case FieldKind::kUpperText:
      return ascii || IsHigh(ch);
    case FieldKind::kAsciiText:
      return ascii;
    case FieldKind::kDigits:
      return IsDigit(ch);
    case FieldKind::kUpperLetters:
      return IsLetter(ch);
  }
  return false;
}

// The character stored for an accepted one: kinds 2 and 5 keep only capitals
// (a-z only; the high characters stay as typed).
uint8_t AsEntered(FieldKind kind, uint8_t ch) {
  const bool upper = kind == FieldKind::kUpperText || kind == FieldKind::kUpperLetters;
  return upper && IsSmall(ch) ? static_cast<uint8_t>(ch - 'a' + 'A') : ch;
}

PascalString OneCharacter(uint8_t ch) {
  PascalString text;
  text.Append(ch);
  return text;
}

// One field being edited: the caller's value, the editing cursor (0 to the
// value's length, never above maxLength) and the insert mode.
class TextField {
 public:
  TextField(Console& console, uint8_t column, uint8_t row, PascalString& value, uint8_t maxLength,
            FieldKind kind, const FieldStyle& style)
      : console_(console),
        column_(column),
        row_(row),
        value_(value),
        maxLength_(maxLength),
        kind_(kind),
        style_(style) {}

  FieldExit Run() {
    // A value longer than the field is cut before it is ever shown; the
    // cursor then stands after its last character, right of the field.
    value_.Truncate(maxLength_);
    cursor_ = value_.Length();
    insertMode_ = true;
    FieldExit exit = FieldExit::kNone;
    while (exit == FieldExit::kNone) {
      Draw(true);
      PlaceHardwareCursor();
      const FieldKey key = ReadFieldKey(console_);
      exit = ExitForKey(key);
      if (exit == FieldExit::kNone) Act(key);
      // Only an insertion into a full field makes the value too long: its
      // last character drops off.
      if (value_.Length() > maxLength_) {
        if (cursor_ > maxLength_) cursor_ = maxLength_;
        value_.Truncate(maxLength_);
      }
    }
    cursor_ = value_.Length();
    Draw(false);  // the hardware cursor stays where the last pass put it
    return exit;
  }

 private:
  // The value in textAttr, the rest of the field in fillChar, and optionally
  // the cell under the cursor in cursorAttr, one WriteAt per fill cell.
  void Draw(bool withCursorCell) {
    Machine& machine = console_.machine();
    const uint8_t x = static_cast<uint8_t>(column_ - 1);
    const uint8_t y = static_cast<uint8_t>(row_ - 1);
    WriteAt(machine, x, y, style_.textAttr, value_);
    const PascalString fill = OneCharacter(style_.fillChar);
    for (unsigned i = value_.Length(); i < maxLength_; ++i) {
      WriteAt(machine, static_cast<uint8_t>(x + i), y, style_.fillAttr, fill);
    }
    if (withCursorCell && cursor_ < maxLength_) {
      const uint8_t under = cursor_ < value_.Length() ? value_[cursor_] : style_.fillChar;
      WriteAt(machine, static_cast<uint8_t>(x + cursor_), y, style_.cursorAttr,
              OneCharacter(under));
    }
  }

  // On the cursor cell, or one cell right of the field when the cursor is
  // after the last character of a full field. A column past 255 is off any
  // screen, so the cursor is left alone, as GotoXY does outside the window.
  void PlaceHardwareCursor() {
    const unsigned column = unsigned{column_} + cursor_;
    if (column <= 0xFF) console_.GotoXY(static_cast<uint8_t>(column), row_);
  }

  void Act(FieldKey key) {
    if (key.IsExtended()) {
      switch (key.scanCode) {
        case scan_code::kLeft:
          if (cursor_ > 0) --cursor_;
          break;
        case scan_code::kRight:
          if (cursor_ < value_.Length() && cursor_ < maxLength_) ++cursor_;
          break;
        case scan_code::kInsert:
          insertMode_ = !insertMode_;
          break;
        case scan_code::kDelete:
          value_.Erase(cursor_);  // nothing when the cursor is after the end
          break;
        default:
          break;  // other extended keys are ignored
      }
      return;
    }
    switch (key.character) {
      case key_code::kBackspace:
        if (cursor_ > 0) {
          --cursor_;
          value_.Erase(cursor_);
        }
        return;
      case key_code::kCtrlX:
        value_.Clear();
        cursor_ = 0;
        return;
      default:
        if (KindAccepts(kind_, key.character)) Type(AsEntered(kind_, key.character));
        return;
    }
  }

  void Type(uint8_t ch) {
    if (cursor_ == maxLength_) return;
    if (insertMode_) {
      // A full 255-character value has no room for the insertion; drop the
      // last character now, as the cut after this key would.
      if (value_.Length() == PascalString::kCapacity) value_.Truncate(PascalString::kCapacity - 1);
      value_.Insert(cursor_, ch);
    } else if (cursor_ < value_.Length()) {
      value_[cursor_] = ch;
    } else {
      value_.Append(ch);
    }
    ++cursor_;
  }

  Console& console_;
  const uint8_t column_;
  const uint8_t row_;
  PascalString& value_;
  const uint8_t maxLength_;
  const FieldKind kind_;
  const FieldStyle style_;
  uint8_t cursor_ = 0;
  bool insertMode_ = true;
};

}  // namespace

FieldExit EditText(Console& console, uint8_t column, uint8_t row, PascalString& value,
                   uint8_t maxLength, FieldKind kind, const FieldStyle& style) {
  TextField field(console, column, row, value, maxLength, kind, style);
  return field.Run();
}

}  // namespace velko
