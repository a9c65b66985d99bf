// Random key streams into EditText on random fields. Checks, at every key
// read and after every exit: the value never grows past maxLength, the
// editing cursor (seen through the hardware cursor) never passes maxLength,
// the field shows exactly the value, its fill and at most the one cursor
// cell, and video memory outside the field's cells never changes.
//
// Input: column, row, maxLength, kind, initial length, the initial value,
// then up to 400 keys, one byte each; a 0 byte is an extended key whose scan code
// is the next byte. The editor is entered again after each exit, with the
// value it left, until the keys run out.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "appgen/dialogue/section_fields.h"
#include "appgen/toolkit/text_field_editor.h"
#include "fuzz/fuzz_check.h"
#include "platform/headless/headless_machine.h"

namespace velko {
namespace {

constexpr FieldStyle kStyle = kFormFieldStyle;
constexpr uint32_t kVideoStart = 0xA0000;
constexpr uint32_t kVideoEnd = 0xC0000;
constexpr uint32_t kColourText = 0xB8000;

// Calls back just before the program takes each key, i.e. once the editor
// has drawn the field and placed the hardware cursor.
class ObservedMachine : public HeadlessMachine {
 public:
  std::function<void()> beforeKey;
  KeyStroke ReadKey() override {
    if (beforeKey) beforeKey();
    return HeadlessMachine::ReadKey();
  }
};

struct Field {
  uint8_t column = 1;  // 1-based, as EditText takes them
  uint8_t row = 1;
  uint8_t maxLength = 0;
  FieldKind kind = FieldKind::kText;

  uint8_t x() const { return static_cast<uint8_t>(column - 1); }
  uint8_t y() const { return static_cast<uint8_t>(row - 1); }
  uint32_t FirstCellAddress() const { return kColourText + (uint32_t{y()} * 80u + x()) * 2u; }
  // The hardware cursor always lands when the cell right of the field is on
  // the screen, so it tells where the editing cursor is.
  bool CursorVisible() const { return x() + maxLength <= 79; }
  // The text is one write of at most 80 cells; a wider field is not on one
  // row and shows only part of a long value.
  bool FullyDrawn() const { return maxLength <= 80; }
};

class Checker {
 public:
  Checker(ObservedMachine& machine, const Field& field, const PascalString& value)
      : machine_(machine), field_(field), value_(value) {}

  // Takes the video memory as it is before the first entry.
  void Snapshot() { std::memcpy(before_.data(), machine_.Memory() + kVideoStart, before_.size()); }

  // Video memory outside the field's cells is as it was before.
  void OnlyTheFieldWritten() const {
    const uint32_t first = field_.FirstCellAddress() - kVideoStart;
    const uint32_t end = first + 2u * field_.maxLength;
    const uint8_t* video = machine_.Memory() + kVideoStart;
    FUZZ_CHECK(std::memcmp(video, before_.data(), first) == 0);
    FUZZ_CHECK(std::memcmp(video + end, before_.data() + end, before_.size() - end) == 0);
  }

  // While the editor waits for a key.
  void Editing() const {
    OnlyTheFieldWritten();
    FUZZ_CHECK(value_.Length() <= field_.maxLength);
    const uint8_t column = machine_.GetCursorPosition().column;
    const uint8_t row = machine_.GetCursorPosition().row;
    if (row == field_.y() && column >= field_.x()) {
      FUZZ_CHECK(column - field_.x() <= field_.maxLength);
    }
    if (!field_.CursorVisible()) return;
    FUZZ_CHECK(row == field_.y() && column >= field_.x());
    const unsigned cursor = column - field_.x();
    FUZZ_CHECK(cursor <= value_.Length());
    if (field_.FullyDrawn()) CheckCells(static_cast<int>(cursor));
  }

  // After EditText returned.
  void Left(FieldExit exit) const {
    FUZZ_CHECK(static_cast<uint8_t>(exit) >= 1 && static_cast<uint8_t>(exit) <= 6);
    FUZZ_CHECK(value_.Length() <= field_.maxLength);
    OnlyTheFieldWritten();
    if (field_.FullyDrawn()) CheckCells(-1);
  }

 private:
  // The value in textAttr, fill characters in fillAttr, and only the cell at
  // cursorCell (if inside the field) in cursorAttr.
  void CheckCells(int cursorCell) const {
    for (unsigned i = 0; i < field_.maxLength; ++i) {
      const unsigned offset = (unsigned{field_.y()} * 80u + field_.x() + i) * 2u;
      const uint8_t ch = machine_.Memory()[kColourText + offset];
      const uint8_t attribute = machine_.Memory()[kColourText + offset + 1];
      const bool text = i < value_.Length();
      FUZZ_CHECK(ch == (text ? value_[static_cast<uint8_t>(i)] : kStyle.fillChar));
      if (static_cast<int>(i) == cursorCell) {
        FUZZ_CHECK(attribute == kStyle.cursorAttr);
      } else {
        FUZZ_CHECK(attribute == (text ? kStyle.textAttr : kStyle.fillAttr));
      }
    }
  }

  ObservedMachine& machine_;
  const Field& field_;
  const PascalString& value_;
  std::vector<uint8_t> before_ = std::vector<uint8_t>(kVideoEnd - kVideoStart);
};

}  // namespace
}  // namespace velko

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velko;
  if (size < 5) return 0;
  Field field;
  field.column = static_cast<uint8_t>(1 + data[0] % 80);
  field.row = static_cast<uint8_t>(1 + data[1] % 25);
  // The field's cells end by column byte 255 of the row (WriteAt takes an
  // 8-bit column); 0 is allowed too.
  field.maxLength = static_cast<uint8_t>(data[2] % (258 - field.column));
  field.kind = FieldKind{static_cast<uint8_t>(data[3] % 8)};
  size_t at = 5;
  PascalString value;
  for (size_t n = data[4]; n > 0 && at < size; --n) value.Append(data[at++]);

  // Every key redraws the whole field; a few hundred keys reach every state
  // of it, and shorter runs leave the fuzzer time for more of them.
  constexpr size_t kMostKeys = 400;
  ObservedMachine machine;
  for (size_t keys = 0; at < size && keys < kMostKeys; ++at, ++keys) {
    if (data[at] == 0 && at + 1 < size) {
      machine.PressExtended(data[++at]);
    } else {
      machine.PressKey(data[at]);
    }
  }
  Runtime runtime(machine);
  Console console(machine, runtime);
  Checker checker(machine, field, value);
  checker.Snapshot();
  machine.beforeKey = [&] { checker.Editing(); };
  const HeadlessOutcome outcome = RunHeadless(machine, [&] {
    for (;;) {
      const FieldExit exit =
          EditText(console, field.column, field.row, value, field.maxLength, field.kind, kStyle);
      checker.Left(exit);
    }
  });
  FUZZ_CHECK(outcome.end == HeadlessOutcome::End::kKeysExhausted);
  return 0;
}
