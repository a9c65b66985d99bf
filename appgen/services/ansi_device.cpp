#include "appgen/services/ansi_device.h"

namespace velko {
namespace {

constexpr uint8_t kEscape = 27;
constexpr uint8_t kParameterLimit = 255;

// Whether value * 10 + digit stays within 0x7FFFFFFF = 214748364 * 10 + 7,
// the largest field a 32-bit signed number holds (one that grows past it
// reads as 0).
constexpr bool DigitFits(uint32_t value, uint8_t digit) {
  return value < 214748364u || (value == 214748364u && digit <= 7u);
}

// Whether the decimal digits' value fits 32 signed bits.
bool FitsSigned32(const uint8_t* digits, unsigned count) {
  uint32_t value = 0;
  for (unsigned i = 0; i < count; ++i) {
    const auto digit = static_cast<uint8_t>(digits[i] - '0');
    if (!DigitFits(value, digit)) return false;
    value = value * 10u + digit;
  }
  return true;
}

// One field of one or two digits at text[at], its value kept; at moves past
// it. Returns false when no digit is there.
inline bool ReadShortField(const uint8_t* text, uint8_t& at, uint8_t& value) {
  const auto first = static_cast<uint8_t>(text[at] - '0');
  if (first > 9) return false;
  value = first;
  ++at;
  const auto second = static_cast<uint8_t>(text[at] - '0');
  if (second <= 9) {
    value = static_cast<uint8_t>(value * 10 + second);
    ++at;
  }
  return true;
}

constexpr int Clamp(int value, int low, int high) {
  return value < low ? low : (value > high ? high : value);
}

// What a byte is to the interpreter.
enum ByteClass : uint8_t {
  kGlyph,           // drawn (32 and up, but those below)
  kParameter,       // '0'-'9' and ';'
  kFinal,           // A B C D F H J K m s u
  kOpenBracket,     // '['
  kBell,            // 7
  kBackspace,       // 8
  kLineFeed,        // 10
  kFormFeed,        // 12
  kCarriageReturn,  // 13
  kEscapeByte,      // 27
  kGlyphControl,    // any other byte below 32: drawn, a tab too (not expanded)
  kByteClasses,
};

struct ByteClassTable {
  uint8_t of[256];
};
constexpr ByteClassTable MakeByteClasses() {
  ByteClassTable table{};
  for (unsigned ch = 0; ch < 256; ++ch) table.of[ch] = ch < 32 ? kGlyphControl : kGlyph;
  auto mark = [&table](const char* bytes, ByteClass byteClass) {
    for (; *bytes != 0; ++bytes) table.of[static_cast<uint8_t>(*bytes)] = byteClass;
  };
  mark("0123456789;", kParameter);
  mark("ABCDFHJKmsu", kFinal);
  mark("[", kOpenBracket);
  table.of[7] = kBell;
  table.of[8] = kBackspace;
  table.of[10] = kLineFeed;
  table.of[12] = kFormFeed;
  table.of[13] = kCarriageReturn;
  table.of[kEscape] = kEscapeByte;
  return table;
}
constexpr ByteClassTable kClassOf = MakeByteClasses();

// Most SGR codes keep some of the attribute's bits and set others: a table
// of both for every code of up to two digits (those from 48 on change
// nothing), so that a colour change costs no chain of tests. 7 (reverse)
// and 8 (concealed) move bits and are worked out.
struct AttributeChange {
  uint8_t keep = 0xFF;
  uint8_t set = 0;
};
struct AttributeChanges {
  static constexpr uint8_t kCodes = 100;
  AttributeChange code[kCodes];
};
constexpr AttributeChanges MakeAttributeChanges() {
  AttributeChanges changes{};
  changes.code[0] = {0x00, 0x07};
  changes.code[1] = {0xFF, 0x08};
  changes.code[2] = {static_cast<uint8_t>(~0x08), 0x00};
  changes.code[5] = {0xFF, 0x80};
  changes.code[6] = {0xFF, 0x80};
  for (uint8_t colour = 0; colour < 8; ++colour) {
    changes.code[30 + colour] = {0xF8, pc_colour::SwapRedAndBlue(colour)};
    changes.code[40 + colour] = {0x8F,
                                 static_cast<uint8_t>(pc_colour::SwapRedAndBlue(colour) << 4)};
  }
  return changes;
}
constexpr AttributeChanges kAttributeChanges = MakeAttributeChanges();

// The attribute after an SGR code of up to two digits.
inline uint8_t ApplyShortAttributeCode(uint8_t a, uint8_t code) {
  if (code == 7) return static_cast<uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a >> 4) & 0x07));
  if (code == 8) return static_cast<uint8_t>((a & 0x70) | ((a & 0x70) >> 4));
  const AttributeChange change = kAttributeChanges.code[code];
  return static_cast<uint8_t>((a & change.keep) | change.set);
}

// The attribute after one SGR field's value.
uint8_t ApplyAttributeCode(uint8_t a, int16_t value) {
  const uint8_t code = value < 0 ? 0 : static_cast<uint8_t>(value % 256);
  if (code >= AttributeChanges::kCodes) return a;
  return ApplyShortAttributeCode(a, code);
}

}  // namespace

// What the machine does with a byte.
enum class AnsiAction : uint8_t {
  kNone,                 // an ESC that waits for the next byte
  kPrint,                // the byte's glyph
  kPrintEscape,          // the glyph of a waiting ESC (a second ESC came)
  kPrintEscapeThenByte,  // both glyphs: the ESC began no sequence
  kBell,
  kBackspace,
  kLineFeed,
  kClearScreen,
  kCarriageReturn,
  kBeginSequence,  // ESC [: the parameter text emptied
  kCollect,        // a parameter byte, while the text has room
  kPerform,        // the final byte's sequence
  kDrop,           // a byte that abandons a sequence
};

namespace {

// The states, as AnsiDevice::State numbers them.
constexpr uint8_t kGround = 0, kEscapeState = 1, kSequence = 2, kStates = 3;

struct Transition {
  AnsiAction action;
  uint8_t next;  // the state
};

// The machine: for each state and byte class, the action and the next
// state.
struct Transitions {
  Transition on[kStates][kByteClasses];
};

constexpr Transitions MakeTransitions() {
  using A = AnsiAction;
  Transitions t{};
  auto set = [&t](uint8_t state, uint8_t byteClass, A action, uint8_t next) {
    t.on[state][byteClass] = Transition{action, next};
  };
  // The control characters act alike in Ground and in Escape, where the
  // waiting ESC is forgotten.
  for (uint8_t state : {kGround, kEscapeState}) {
    set(state, kBell, A::kBell, kGround);
    set(state, kBackspace, A::kBackspace, kGround);
    set(state, kLineFeed, A::kLineFeed, kGround);
    set(state, kFormFeed, A::kClearScreen, kGround);
    set(state, kCarriageReturn, A::kCarriageReturn, kGround);
    set(state, kGlyphControl, A::kPrint, kGround);
  }
  for (uint8_t byteClass : {kGlyph, kParameter, kFinal, kOpenBracket}) {
    set(kGround, byteClass, A::kPrint, kGround);
    set(kEscapeState, byteClass, A::kPrintEscapeThenByte, kGround);
  }
  set(kGround, kEscapeByte, A::kNone, kEscapeState);
  set(kEscapeState, kEscapeByte, A::kPrintEscape, kEscapeState);
  set(kEscapeState, kOpenBracket, A::kBeginSequence, kSequence);
  // In a sequence, any byte but a parameter or final byte abandons it; an
  // ESC that does waits for the next byte.
  for (uint8_t byteClass = 0; byteClass < kByteClasses; ++byteClass) {
    set(kSequence, byteClass, A::kDrop, kGround);
  }
  set(kSequence, kEscapeByte, A::kDrop, kEscapeState);
  set(kSequence, kParameter, A::kCollect, kSequence);
  set(kSequence, kFinal, A::kPerform, kGround);
  return t;
}

// The machine spelled out for every byte, so that a step is one look-up.
struct ByteTransitions {
  Transition on[kStates][256];
};
constexpr ByteTransitions MakeByteTransitions() {
  const Transitions byClass = MakeTransitions();
  ByteTransitions byByte{};
  for (uint8_t state = 0; state < kStates; ++state) {
    for (unsigned ch = 0; ch < 256; ++ch) byByte.on[state][ch] = byClass.on[state][kClassOf.of[ch]];
  }
  return byByte;
}
constexpr ByteTransitions kMachine = MakeByteTransitions();

constexpr bool DrawnInGround(uint8_t ch) {
  return kMachine.on[kGround][ch].action == AnsiAction::kPrint;
}
constexpr bool CollectedInSequence(uint8_t ch) {
  return kMachine.on[kSequence][ch].action == AnsiAction::kCollect;
}

}  // namespace

AnsiDevice::AnsiDevice(Console& console) : console_(console), output_(*this), input_(*this) {}

void AnsiDevice::StartAnsiDevice() {
  output_.Prepare();
  input_.Prepare();
  output_.Open(OpenMode::kOutput);
  input_.Open(OpenMode::kInput);
  DetectSnow();
}

// --- Stream driver ---------------------------------------------------------

bool AnsiDevice::DriverOpen(AnsiStream& stream, OpenMode mode) {
  stream.mode_ = mode == OpenMode::kInput ? StreamMode::kInput : StreamMode::kOutput;
  stream.fill_ = 0;
  return true;
}

bool AnsiDevice::DriverTransfer(AnsiStream& stream) {
  if (stream.mode_ == StreamMode::kOutput) {
    InterpretBuffer(stream);
  } else {
    stream.fill_ = 0;  // input delivers nothing
  }
  return true;
}

bool AnsiDevice::DriverFlush(AnsiStream& stream) {
  if (stream.mode_ == StreamMode::kOutput) InterpretBuffer(stream);
  return true;
}

bool AnsiDevice::DriverClose(AnsiStream& stream) {
  stream.mode_ = StreamMode::kClosed;
  return true;
}

// The buffer's bytes, in order.
void AnsiDevice::InterpretBuffer(AnsiStream& stream) {
  Interpret(stream.buffer_, stream.fill_);
  stream.fill_ = 0;
}

// --- The machine -------------------------------------------------------------

void AnsiDevice::AnsiPutChar(uint8_t ch) { Interpret(&ch, 1); }

// Each byte takes its state's transition; the actions that may take a run
// (drawing in Ground, collecting in Sequence) take every byte after it
// that takes the same transition.
void AnsiDevice::Interpret(const uint8_t* bytes, uint8_t count) {
  uint8_t i = 0;
  uint8_t state = static_cast<uint8_t>(state_);
  while (i < count) {
    const uint8_t ch = bytes[i];
    const Transition t = kMachine.on[state][ch];
    const auto available = static_cast<uint8_t>(count - i);
    if (t.action == AnsiAction::kPrint && state == kGround) {
      i = static_cast<uint8_t>(i + PrintRun(bytes + i, available));
      continue;
    }
    if (t.action == AnsiAction::kNone && available > 1 &&
        kMachine.on[kEscapeState][bytes[i + 1]].action == AnsiAction::kBeginSequence) {
      i = static_cast<uint8_t>(i + SequenceRun(bytes + i, available));
      state = static_cast<uint8_t>(state_);
      continue;
    }
    if (t.action == AnsiAction::kCollect) {
      state_ = State::kSequence;
      i = static_cast<uint8_t>(i + CollectRun(bytes + i, available));
      state = static_cast<uint8_t>(state_);
      continue;
    }
    if (t.action == AnsiAction::kPerform) {
      shortFields_ = 0;
      PerformSequence(ch, paramText_.Data(), paramText_.Length());
    } else if (t.action == AnsiAction::kBeginSequence) {
      BeginSequence();
    } else if (t.action != AnsiAction::kNone) {
      PerformControl(t.action, ch);
    }
    state = t.next;
    lastChar_ = ch;
    ++i;
  }
  state_ = static_cast<State>(state);
}

// ESC [, the parameter bytes after it and, when it follows, the final
// byte: the machine's steps from Ground back to Ground (or as far as the
// bytes go), taken at once. Returns how many bytes it took (at least two).
uint8_t AnsiDevice::SequenceRun(const uint8_t* bytes, uint8_t available) {
  BeginSequence();
  const uint8_t* text = bytes + 2;
  const auto room = static_cast<uint8_t>(available - 2);
  // Fewer than 255 bytes: the empty parameter text has room for them all.
  uint8_t length = MeasureShortFields(text, room);
  if (length == 0) {
    while (length < room && CollectedInSequence(text[length])) ++length;
  }
  const auto end = static_cast<uint8_t>(2 + length);
  if (end < available && kMachine.on[kSequence][bytes[end]].action == AnsiAction::kPerform) {
    state_ = State::kGround;
    lastChar_ = bytes[end];
    PerformSequence(bytes[end], text, length);
    return static_cast<uint8_t>(end + 1);
  }
  state_ = State::kSequence;
  paramText_.Append(text, length);
  lastChar_ = length > 0 ? text[length - 1] : '[';
  return end;
}

// The commonest texts, one to three fields of one or two digits: measured
// by their shape, and their fields kept as they are read, so that the
// sequence costs one pass over its text. Returns the text's length, or 0
// (nothing kept) for any other text.
inline uint8_t AnsiDevice::MeasureShortFields(const uint8_t* text, uint8_t room) {
  // The longest shape, "dd;dd;dd", and the byte after it.
  constexpr uint8_t kLongest = 9;
  shortFields_ = 0;
  if (room < kLongest) return 0;
  uint8_t at = 0;
  if (!ReadShortField(text, at, shortValue_[0])) return 0;
  if (text[at] == ';') {
    shortEnd_[0] = ++at;
    if (!ReadShortField(text, at, shortValue_[1])) return 0;
    if (text[at] == ';') {
      shortEnd_[1] = ++at;
      if (!ReadShortField(text, at, shortValue_[2])) return 0;
      if (CollectedInSequence(text[at])) return 0;  // a fourth field, or a third digit
      shortEnd_[2] = at;
      shortFields_ = 3;
      return at;
    }
    if (CollectedInSequence(text[at])) return 0;  // a third digit
    shortEnd_[1] = at;
    shortFields_ = 2;
    return at;
  }
  if (CollectedInSequence(text[at])) return 0;  // a third digit
  shortEnd_[0] = at;
  shortFields_ = 1;
  return at;
}

// The rarer actions.
void AnsiDevice::PerformControl(AnsiAction action, uint8_t ch) {
  switch (action) {
    case AnsiAction::kNone:
    case AnsiAction::kDrop:
    case AnsiAction::kBeginSequence:
    case AnsiAction::kCollect:
    case AnsiAction::kPerform:
      break;
    case AnsiAction::kPrint:
      Print(ch);
      break;
    case AnsiAction::kPrintEscape:
      Print(kEscape);
      break;
    case AnsiAction::kPrintEscapeThenByte:
      Print(kEscape);
      Print(ch);
      break;
    case AnsiAction::kBell:
      Bell();
      break;
    case AnsiAction::kBackspace:
      Backspace();
      break;
    case AnsiAction::kLineFeed:
      LineFeed();
      break;
    case AnsiAction::kClearScreen:
      console_.ClearScreen();
      break;
    case AnsiAction::kCarriageReturn:
      CarriageReturn();
      break;
  }
}

void AnsiDevice::BeginSequence() {
  paramText_.Clear();
  textTaken_ = 0;
}

// Parameter bytes one after another (none, too), appended to the parameter
// text; their fields are read when the sequence is performed. The byte that
// finds the text full abandons the sequence and is dropped.
uint8_t AnsiDevice::CollectRun(const uint8_t* bytes, uint8_t available) {
  uint8_t count = 0;
  while (count < available && CollectedInSequence(bytes[count])) ++count;
  const auto room = static_cast<uint8_t>(kParameterLimit - paramText_.Length());
  if (count > room) {
    paramText_.Append(bytes, room);
    state_ = State::kGround;
    lastChar_ = bytes[room];
    return static_cast<uint8_t>(room + 1);
  }
  paramText_.Append(bytes, count);
  if (count > 0) lastChar_ = bytes[count - 1];
  return count;
}

// --- Primitives ------------------------------------------------------------

CellPosition AnsiDevice::GetCursor() { return console_.ScreenCursor(); }

void AnsiDevice::SetCursor(int column, int row) {
  const CellPosition topLeft = console_.WindowTopLeft();
  const CellPosition bottomRight = console_.WindowBottomRight();
  console_.SetScreenCursor(
      CellPosition{static_cast<uint8_t>(Clamp(column, topLeft.column, bottomRight.column)),
                   static_cast<uint8_t>(Clamp(row, topLeft.row, bottomRight.row))});
}

void AnsiDevice::PutCell(uint8_t ch) {
  console_.StoreCell(GetCursor(), static_cast<uint16_t>((console_.TextAttr() << 8) | ch));
}

void AnsiDevice::ScrollWindowUp() { console_.ScrollWindowUp(); }

// The field runs to the next ';' (taken with it) or to the text's end. Its
// digits are added up wrapping, which gives the value's low 16 bits; only
// a field of more than nine digits may not fit 32 signed bits, and only
// such a field is looked at again.
int16_t AnsiDevice::NextParam() {
  if (fieldsTaken_ < shortFields_) {
    textTaken_ = shortEnd_[fieldsTaken_];
    return shortValue_[fieldsTaken_++];
  }
  const uint8_t* const text = fields_;
  const uint8_t length = fieldsLength_;
  const uint8_t start = textTaken_;
  uint8_t at = start;
  uint16_t value = 0;
  for (; at < length && text[at] != ';'; ++at) {
    value = static_cast<uint16_t>(value * 10u + static_cast<uint8_t>(text[at] - '0'));
  }
  textTaken_ = at < length ? static_cast<uint8_t>(at + 1) : length;
  constexpr uint8_t kDigitsThatFit = 9;
  if (at - start > kDigitsThatFit && !FitsSigned32(text + start, at - start)) return 0;
  return static_cast<int16_t>(value);
}

void AnsiDevice::DetectSnow() { console_.SetSnowAvoidance(AdapterShowsSnow(console_.machine())); }

// --- The control characters ----------------------------------------------

void AnsiDevice::Print(uint8_t ch) {
  const CellPosition at = GetCursor();
  const CellPosition topLeft = console_.WindowTopLeft();
  const CellPosition bottomRight = console_.WindowBottomRight();
  PutCell(ch);
  // The wrap comes as soon as the last column is written, so the
  // bottom-right cell scrolls the window at once.
  if (at.column < bottomRight.column) {
    SetCursor(at.column + 1, at.row);
  } else if (at.row < bottomRight.row) {
    SetCursor(topLeft.column, at.row + 1);
  } else {
    ScrollWindowUp();
    SetCursor(topLeft.column, at.row);
  }
}

// Glyphs one after another in Ground (every byte whose action there is to
// be drawn), as Print draws them one by one, as far as the window's right
// edge at once. A cursor outside the window takes one byte through the
// machine, whose clamped moves differ.
uint8_t AnsiDevice::PrintRun(const uint8_t* chars, uint8_t available) {
  const CellPosition at = GetCursor();
  const CellPosition topLeft = console_.WindowTopLeft();
  const CellPosition bottomRight = console_.WindowBottomRight();
  if (at.column < topLeft.column || at.column > bottomRight.column || at.row < topLeft.row ||
      at.row > bottomRight.row) {
    Print(chars[0]);
    lastChar_ = chars[0];
    return 1;
  }
  // The bytes as far as the buffer's end or the window's edge, whichever
  // comes first: one bound to test for each byte.
  const unsigned room = bottomRight.column - at.column + 1u;
  const uint8_t limit = room < available ? static_cast<uint8_t>(room) : available;
  uint8_t count = 0;
  while (count < limit && DrawnInGround(chars[count])) ++count;
  console_.StoreRun(at, chars, count, console_.TextAttr());
  lastChar_ = chars[count - 1];
  // The cursor was inside the window and stays there: placed, not clamped.
  const unsigned last = at.column + count - 1u;
  if (last < bottomRight.column) {
    console_.SetScreenCursor(CellPosition{static_cast<uint8_t>(last + 1), at.row});
  } else if (at.row < bottomRight.row) {
    console_.SetScreenCursor(CellPosition{topLeft.column, static_cast<uint8_t>(at.row + 1)});
  } else {
    ScrollWindowUp();
    console_.SetScreenCursor(CellPosition{topLeft.column, at.row});
  }
  return count;
}

void AnsiDevice::CarriageReturn() {
  const CellPosition at = GetCursor();
  const uint8_t left = console_.WindowTopLeft().column;
  if (at.column > left) SetCursor(left, at.row);
}

void AnsiDevice::LineFeed() {
  const CellPosition at = GetCursor();
  if (at.row < console_.WindowBottomRight().row) {
    SetCursor(at.column, at.row + 1);
  } else {
    ScrollWindowUp();
  }
}

void AnsiDevice::Backspace() {
  const CellPosition at = GetCursor();
  const CellPosition topLeft = console_.WindowTopLeft();
  if (at.column > topLeft.column) {
    SetCursor(at.column - 1, at.row);
  } else if (at.row > topLeft.row) {
    SetCursor(console_.WindowBottomRight().column, at.row - 1);
  }
}

void AnsiDevice::Bell() {
  console_.ToneOn(440);
  console_.DelayMs(100);
  console_.ToneOff();
}

// --- The sequences ---------------------------------------------------------

// Inline, with the methods of the commonest sequences, so that a sequence
// whole in the buffer is done in one function.
inline void AnsiDevice::PerformSequence(uint8_t final, const uint8_t* text, uint8_t length) {
  fields_ = text;
  fieldsLength_ = length;
  fieldsTaken_ = 0;
  // The commonest, colours and moves, tested first.
  if (final == 'm') {
    SelectGraphicRendition();
  } else if (static_cast<uint8_t>(final - 'A') <= 'D' - 'A') {
    CursorMove(final);
  } else {
    Perform(final);
  }
  if (text != paramText_.Data()) {
    // ParamText keeps what the fields did not take.
    if (textTaken_ < length) {
      paramText_.Append(text + textTaken_, static_cast<uint8_t>(length - textTaken_));
    }
    textTaken_ = 0;
  }
}

void AnsiDevice::Perform(uint8_t final) {
  switch (final) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      CursorMove(final);
      break;
    case 'F':
    case 'H':
      CursorPosition();
      break;
    case 'J':
      EraseInDisplay();
      break;
    case 'K':
      EraseInLine();
      break;
    case 'm':
      SelectGraphicRendition();
      break;
    case 's':
      SaveCursorPosition();
      break;
    case 'u':
      RestoreCursorPosition();
      break;
    default:
      break;
  }
}

// A up, B down, C right, D left: the direction worked out from the final
// byte rather than picked by it.
inline void AnsiDevice::CursorMove(uint8_t final) {
  MoveCursor(int{final == 'C'} - int{final == 'D'}, int{final == 'B'} - int{final == 'A'},
             NextParam());
}

// Moves by the first parameter (at least 1), taken mod 256, clamped to the
// window: a count of 256 moves nothing, 257 moves one cell.
void AnsiDevice::MoveCursor(int columnStep, int rowStep, int16_t count) {
  if (count < 1) count = 1;
  const int distance = count % 256;
  const CellPosition at = GetCursor();
  SetCursor(at.column + columnStep * distance, at.row + rowStep * distance);
}

// Row, then column, 1-based within the window; missing or non-positive
// values read as 1, and a position outside the window is ignored.
void AnsiDevice::CursorPosition() {
  int16_t row = NextParam();
  int16_t column = NextParam();
  if (row < 1) row = 1;
  if (column < 1) column = 1;
  console_.GotoXY(static_cast<uint8_t>(column % 256), static_cast<uint8_t>(row % 256));
}

// Only ESC [ 2 J: the window cleared, the cursor home.
void AnsiDevice::EraseInDisplay() {
  if (NextParam() == 2) console_.ClearScreen();
}

void AnsiDevice::EraseInLine() { console_.ClearToEndOfLine(); }

inline void AnsiDevice::SelectGraphicRendition() {
  if (fieldsLength_ == 0) {
    console_.RestoreNormalAttribute();
    return;
  }
  uint8_t a = console_.TextAttr();
  if (shortFields_ != 0) {
    // The kept fields, all of them (codes below 100).
    a = ApplyShortAttributeCode(a, shortValue_[0]);
    if (shortFields_ > 1) a = ApplyShortAttributeCode(a, shortValue_[1]);
    if (shortFields_ > 2) a = ApplyShortAttributeCode(a, shortValue_[2]);
    fieldsTaken_ = shortFields_;
    textTaken_ = fieldsLength_;
  }
  while (textTaken_ < fieldsLength_) a = ApplyAttributeCode(a, NextParam());
  console_.SetTextAttr(a);
}

void AnsiDevice::SaveCursorPosition() {
  savedColumn_ = console_.WindowCursorColumn();
  savedRow_ = console_.WindowCursorRow();
}

// Nothing saved yet (0, 0): nothing to go back to.
void AnsiDevice::RestoreCursorPosition() {
  if (savedColumn_ != 0 && savedRow_ != 0) console_.GotoXY(savedColumn_, savedRow_);
}

}  // namespace velko
