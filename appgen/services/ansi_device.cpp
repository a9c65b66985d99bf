#include "appgen/services/ansi_device.h"

namespace velko {
namespace {

constexpr uint8_t kEscape = 27;
constexpr uint8_t kParameterLimit = 255;

// What a byte is to a control sequence: a digit's value (0-9), the field
// separator, the final byte of a sequence the device performs, or anything
// else. One look-up in a table of 256 takes the place of a chain of
// comparisons for every byte of a sequence.
enum ByteClass : uint8_t {
  kSeparator = 10,  // ';'
  kFinal,           // A B C D F H J K m s u
  kOtherByte,
};
struct ByteClasses {
  uint8_t of[256];
};
constexpr ByteClasses MakeByteClasses() {
  ByteClasses classes{};
  for (unsigned ch = 0; ch < 256; ++ch) classes.of[ch] = kOtherByte;
  for (uint8_t digit = 0; digit < 10; ++digit) classes.of['0' + digit] = digit;
  auto mark = [&classes](const char* bytes, uint8_t byteClass) {
    for (; *bytes != 0; ++bytes) classes.of[static_cast<uint8_t>(*bytes)] = byteClass;
  };
  mark(";", kSeparator);
  mark("ABCDFHJKmsu", kFinal);
  return classes;
}
constexpr ByteClasses kByteClasses = MakeByteClasses();

constexpr bool IsDigit(uint8_t ch) { return kByteClasses.of[ch] <= 9; }
constexpr bool IsParameterByte(uint8_t ch) { return kByteClasses.of[ch] <= kSeparator; }
constexpr bool IsFinalByte(uint8_t ch) { return kByteClasses.of[ch] == kFinal; }

constexpr int Clamp(int value, int low, int high) {
  return value < low ? low : (value > high ? high : value);
}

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

// The commonest shape of a sequence: one to three fields of one or two
// digits each. Such a field cannot overflow and is its value as it stands.
// The fields not given hold a code that changes no attribute, so that a
// colour change applies all three alike, whatever the count.
struct ShortFields {
  static constexpr uint8_t kMost = 3;
  static constexpr uint8_t kNoAttributeChange = 99;
  uint8_t value[kMost] = {kNoAttributeChange, kNoAttributeChange, kNoAttributeChange};
  uint8_t count = 0;
};

namespace {

static_assert(ShortFields::kNoAttributeChange < AttributeChanges::kCodes);

uint8_t ApplyShortAttributeCodes(uint8_t a, const ShortFields& fields) {
  a = ApplyShortAttributeCode(a, fields.value[0]);
  a = ApplyShortAttributeCode(a, fields.value[1]);
  return ApplyShortAttributeCode(a, fields.value[2]);
}

// One field of one or two digits at text[at]: its value, with at moved past
// it; false for an empty field.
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

// Reads the parameter text at text, if it is of that shape and a final byte
// the device performs follows it; returns the text's length, or 0 for any
// other sequence. room is how many bytes lie in the buffer from text on; a
// text that may not lie whole in them is not read here (the longest takes
// nine bytes with its final byte), so no byte is tested against room, and a
// field needs neither an overflow test nor a count of its digits. The
// three fields are read one after the other in line, not in a loop, so
// that their values stay in registers.
uint8_t ReadShortFields(const uint8_t* text, uint8_t room, ShortFields& fields) {
  constexpr uint8_t kLongest = 9;
  if (room < kLongest) return 0;
  uint8_t at = 0;
  if (!ReadShortField(text, at, fields.value[0])) return 0;
  fields.count = 1;
  if (text[at] == ';') {
    ++at;
    if (!ReadShortField(text, at, fields.value[1])) return 0;
    fields.count = 2;
    if (text[at] == ';') {
      ++at;
      if (!ReadShortField(text, at, fields.value[2])) return 0;
      fields.count = 3;
      if (text[at] == ';') return 0;  // a fourth field
    }
  }
  // A third digit, or a byte that is no final byte, is another shape.
  return IsFinalByte(text[at]) ? at : 0;
}

}  // namespace

// The first fields of a parameter text, read while it is scanned, as
// ParamAt reads them. Only fields of at most nine digits are read here: they
// cannot overflow, so a field is its value's low 16 bits, and empty is 0.
struct LeadingFields {
  static constexpr uint8_t kMost = 3;
  int16_t value[kMost] = {};
  uint8_t end[kMost] = {};  // where the text after the field and its ';' starts
  uint8_t count = 0;        // fields in the text, as SetAttributes counts them
  bool complete = true;     // every field read (no more than kMost, none too long)

  // The next field: its digits' value and count, and where the text after it
  // starts.
  void Take(uint32_t digitsValue, uint8_t digitCount, uint8_t after) {
    if (count < kMost && digitCount <= 9) {
      value[count] = static_cast<int16_t>(static_cast<uint16_t>(digitsValue & 0xFFFFu));
      end[count] = after;
    } else {
      complete = false;
    }
    ++count;
  }
};

namespace {

// The attribute after the SGR fields already read, in their order.
uint8_t ApplyAttributeCodes(uint8_t a, const LeadingFields& fields) {
  for (uint8_t i = 0; i < fields.count; ++i) a = ApplyAttributeCode(a, fields.value[i]);
  return a;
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

// A control sequence that begins in the buffer may be read on into the
// stream's look-ahead; the bytes of it taken from there are reported back.
void AnsiDevice::InterpretBuffer(AnsiStream& stream) {
  static_assert(AnsiStream::kBufferSize + AnsiStream::kLookAhead <= 255);
  const uint8_t end = stream.fill_;
  const auto readable = static_cast<uint8_t>(end + stream.lookAhead_);
  uint8_t i = 0;
  while (i < end) {
    const uint8_t ch = stream.buffer_[i];
    const uint8_t available = static_cast<uint8_t>(end - i);
    if (!inSequence_ && lastChar_ != kEscape) {
      if (ch >= 32) {
        i = static_cast<uint8_t>(i + PrintRun(stream.buffer_ + i, available));
        continue;
      }
      const auto sequenceRoom = static_cast<uint8_t>(readable - i);
      if (ch == kEscape && sequenceRoom > 1 && stream.buffer_[i + 1] == '[') {
        i = static_cast<uint8_t>(i + BeginSequence(stream.buffer_ + i, sequenceRoom));
        continue;
      }
    } else if (inSequence_ && IsParameterByte(ch)) {
      i = static_cast<uint8_t>(i + CollectParameters(stream.buffer_ + i, available));
      continue;
    }
    AnsiPutChar(ch);
    ++i;
  }
  stream.lookAheadTaken_ = static_cast<uint8_t>(i - end);
  stream.fill_ = 0;
}

// What AnsiPutChar does with ESC, '[', a run of parameter bytes and a final
// byte, for a whole sequence that lies in the buffer at once; a sequence the
// buffer ends in, or one abandoned by another byte, only begins here (the
// byte-by-byte road takes the rest). Returns how many bytes it took. The
// commonest shapes are read and performed at once; the rest are read field
// by field.
uint8_t AnsiDevice::BeginSequence(const uint8_t* bytes, uint8_t available) {
  const uint8_t* const text = bytes + 2;
  ShortFields fields;
  const uint8_t length = ReadShortFields(text, static_cast<uint8_t>(available - 2), fields);
  if (length == 0 || !PerformShortSequence(text[length], fields)) {
    return BeginLongSequence(bytes, available);
  }
  paramText_.Clear();
  inSequence_ = false;
  lastChar_ = text[length];
  return static_cast<uint8_t>(length + 3);
}

// The moves, positions and colour changes whose fields ReadShortFields
// read, when they leave the parameter text empty: a move of one field, a
// position of one or two. Returns false for the others.
inline bool AnsiDevice::PerformShortSequence(uint8_t final, const ShortFields& fields) {
  if (final == 'm') {
    console_.SetTextAttr(ApplyShortAttributeCodes(console_.TextAttr(), fields));
    return true;
  }
  if (final == 'H' || final == 'F') {
    if (fields.count > 2) return false;
    Position(fields.value[0], fields.count == 2 ? fields.value[1] : 0);
    return true;
  }
  if (static_cast<uint8_t>(final - 'A') <= 'D' - 'A') {
    if (fields.count != 1) return false;
    // A up, B down, C right, D left: worked out rather than tested.
    MoveCursor(int{final == 'C'} - int{final == 'D'}, int{final == 'B'} - int{final == 'A'},
               fields.value[0]);
    return true;
  }
  return false;
}

// Any other sequence, read field by field. The buffer and its look-ahead
// are shorter than the parameter text's limit, so the parameters fit.
uint8_t AnsiDevice::BeginLongSequence(const uint8_t* bytes, uint8_t available) {
  static_assert(AnsiStream::kBufferSize + AnsiStream::kLookAhead < kParameterLimit);
  const uint8_t* const text = bytes + 2;
  const auto room = static_cast<uint8_t>(available - 2);
  LeadingFields fields;
  uint8_t length = 0;
  uint32_t value = 0;
  uint8_t digits = 0;
  for (; length < room; ++length) {
    const uint8_t ch = text[length];
    if (IsDigit(ch)) {
      value = value * 10u + static_cast<uint32_t>(ch - '0');
      ++digits;
    } else if (ch == ';') {
      fields.Take(value, digits, static_cast<uint8_t>(length + 1));
      value = 0;
      digits = 0;
    } else {
      break;
    }
  }
  paramText_.Clear();
  if (length == room || !IsFinalByte(text[length])) {
    inSequence_ = true;
    lastChar_ = '[';
    return 2;
  }
  if (digits > 0) fields.Take(value, digits, length);  // the last field, with no ';' after it
  const uint8_t final = text[length];
  if (!fields.complete || !PerformWithFields(final, fields, text, length)) {
    paramText_.Append(text, length);
    PerformSequence(final);
  }
  inSequence_ = false;
  lastChar_ = final;
  return static_cast<uint8_t>(length + 3);
}

// The sequences that read their fields, performed from fields already read;
// the parameter text ends as NextParam would leave it. Returns false for the
// others, which PerformSequence takes.
bool AnsiDevice::PerformWithFields(uint8_t final, const LeadingFields& fields, const uint8_t* text,
                                   uint8_t length) {
  // The field i (0 when there is none) and the text after fields 0..i.
  auto field = [&](uint8_t i) -> int16_t { return i < fields.count ? fields.value[i] : 0; };
  auto keepAfter = [&](uint8_t i) {
    const uint8_t from = i < fields.count ? fields.end[i] : length;
    paramText_.Append(text + from, static_cast<uint8_t>(length - from));
  };
  switch (final) {
    case 'A':
    case 'B':
    case 'C':
    case 'D': {
      keepAfter(0);
      // A up, B down, C right, D left: worked out rather than tested.
      MoveCursor(int{final == 'C'} - int{final == 'D'}, int{final == 'B'} - int{final == 'A'},
                 field(0));
      return true;
    }
    case 'F':
    case 'H':
      keepAfter(1);
      Position(field(0), field(1));
      return true;
    case 'm':
      if (fields.count == 0) {
        console_.RestoreNormalAttribute();
        return true;
      }
      console_.SetTextAttr(ApplyAttributeCodes(console_.TextAttr(), fields));
      return true;
    default:
      return false;
  }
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

int16_t AnsiDevice::NextParam() {
  uint8_t end = 0;
  const int16_t value = ParamAt(end);
  paramText_.EraseFront(end);
  return value;
}

int16_t AnsiDevice::ParamAt(uint8_t& at) const {
  // The field is converted as a signed 32-bit number; one too large for it,
  // like an empty one, reads as 0.
  const uint8_t length = paramText_.Length();
  const uint8_t start = at;
  uint32_t value = 0;
  bool fits = true;
  for (; at < length && paramText_[at] != ';'; ++at) {
    const uint32_t digit = static_cast<uint32_t>(paramText_[at] - '0');
    // value * 10 + digit stays within 0x7FFFFFFF = 214748364 * 10 + 7.
    if (value > 214748364u || (value == 214748364u && digit > 7u)) fits = false;
    if (fits) value = value * 10u + digit;
  }
  if (at == start) fits = false;
  if (at < length) ++at;  // the ';' after the field
  if (!fits) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFFu));
}

void AnsiDevice::DetectSnow() { console_.SetSnowAvoidance(AdapterShowsSnow(console_.machine())); }

// --- The interpreter -------------------------------------------------------

void AnsiDevice::AnsiPutChar(uint8_t ch) {
  if (inSequence_) {
    if (IsFinalByte(ch)) {
      PerformSequence(ch);
      inSequence_ = false;
    } else if (IsDigit(ch) || ch == ';') {
      CollectParameter(ch);
    } else {
      inSequence_ = false;  // abandoned; the byte is dropped
    }
  } else if (ch < 32) {
    switch (ch) {
      case 7:
        Bell();
        break;
      case 8:
        Backspace();
        break;
      case 10:
        LineFeed();
        break;
      case 12:
        console_.ClearScreen();
        break;
      case 13:
        CarriageReturn();
        break;
      case kEscape:
        // A second ESC shows the first; this one waits for the next byte.
        if (lastChar_ == kEscape) Print(kEscape);
        break;
      default:
        Print(ch);  // a tab too: it is not expanded
        break;
    }
  } else if (lastChar_ != kEscape) {
    Print(ch);
  } else if (ch == '[') {
    inSequence_ = true;
    paramText_.Clear();
  } else {
    Print(kEscape);
    Print(ch);
  }
  lastChar_ = ch;
}

// What AnsiPutChar does with each of a run of parameter bytes, for the whole
// run at once; returns how many bytes it took (at least one).
uint8_t AnsiDevice::CollectParameters(const uint8_t* bytes, uint8_t available) {
  uint8_t count = 1;
  while (count < available && IsParameterByte(bytes[count])) ++count;
  const auto room = static_cast<uint8_t>(kParameterLimit - paramText_.Length());
  if (count > room) {
    // The byte that finds the text full abandons the sequence and is dropped.
    paramText_.Append(bytes, room);
    inSequence_ = false;
    lastChar_ = bytes[room];
    return static_cast<uint8_t>(room + 1);
  }
  paramText_.Append(bytes, count);
  lastChar_ = bytes[count - 1];
  return count;
}

void AnsiDevice::CollectParameter(uint8_t ch) {
  if (paramText_.Length() < kParameterLimit) {
    paramText_.Append(ch);
  } else {
    inSequence_ = false;
  }
}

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

// Bytes that AnsiPutChar would print one by one (32 and up, outside a
// sequence, after anything but ESC), drawn as far as the window's right edge
// at once. The cells, the cursor and LastChar end as they would byte by
// byte; a cursor outside the window takes the byte-by-byte road, whose
// clamped moves differ.
uint8_t AnsiDevice::PrintRun(const uint8_t* chars, uint8_t available) {
  const CellPosition at = GetCursor();
  const CellPosition topLeft = console_.WindowTopLeft();
  const CellPosition bottomRight = console_.WindowBottomRight();
  if (at.column < topLeft.column || at.column > bottomRight.column || at.row < topLeft.row ||
      at.row > bottomRight.row) {
    AnsiPutChar(chars[0]);
    return 1;
  }
  // The bytes as far as the buffer's end or the window's edge, whichever
  // comes first: one bound to test for each byte.
  const unsigned room = bottomRight.column - at.column + 1u;
  const uint8_t limit = room < available ? static_cast<uint8_t>(room) : available;
  uint8_t count = 0;
  while (count < limit && chars[count] >= 32) ++count;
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

void AnsiDevice::PerformSequence(uint8_t final) {
  switch (final) {
    case 'A':
      MoveCursor(0, -1, NextParam());
      break;
    case 'B':
      MoveCursor(0, 1, NextParam());
      break;
    case 'C':
      MoveCursor(1, 0, NextParam());
      break;
    case 'D':
      MoveCursor(-1, 0, NextParam());
      break;
    case 'F':
    case 'H': {
      // As NextParam twice: both fields, then the text after them.
      uint8_t end = 0;
      const int16_t row = ParamAt(end);
      const int16_t column = ParamAt(end);
      paramText_.EraseFront(end);
      Position(row, column);
      break;
    }
    case 'J':
      if (NextParam() == 2) console_.ClearScreen();
      break;
    case 'K':
      console_.ClearToEndOfLine();
      break;
    case 'm':
      SetAttributes();
      break;
    case 's':
      savedColumn_ = console_.WindowCursorColumn();
      savedRow_ = console_.WindowCursorRow();
      break;
    case 'u':
      if (savedColumn_ != 0 && savedRow_ != 0) console_.GotoXY(savedColumn_, savedRow_);
      break;
    default:
      break;
  }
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
void AnsiDevice::Position(int16_t row, int16_t column) {
  if (row < 1) row = 1;
  if (column < 1) column = 1;
  console_.GotoXY(static_cast<uint8_t>(column % 256), static_cast<uint8_t>(row % 256));
}

void AnsiDevice::SetAttributes() {
  if (paramText_.Empty()) {
    console_.RestoreNormalAttribute();
    return;
  }
  uint8_t a = console_.TextAttr();
  // Every field in turn, as NextParam would take them, and the text empty
  // after the last.
  uint8_t at = 0;
  while (at < paramText_.Length()) a = ApplyAttributeCode(a, ParamAt(at));
  paramText_.Clear();
  console_.SetTextAttr(a);
}

}  // namespace velko
