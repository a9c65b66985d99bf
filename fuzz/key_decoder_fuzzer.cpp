// Random terminal input into the key tokeniser and mapper, in random chunks
// at random times, in UTF-8, a single-byte set and multi-byte sets whose
// trail bytes may be ASCII. Checks:
// - no unit comes from nothing: each one used at least one byte;
// - how bytes that arrive together are split into reads does not matter: a
//   second tokeniser fed the same bytes one at a time, at the same moments,
//   gives exactly the same units;
// - a terminal's report types nothing;
// - every character of a typed key is a CP437 text byte (no control bytes
//   outside the keys that are control keys on the PC, never 0x7F as text);
//   a late unit (the rest of a key already taken as Escape) is no key;
// - no unit keeps more parameter bytes than it has room for;
// - once the lone-Escape timeout and that of a string that never ends have
//   passed with no new byte, no Escape and no held byte is pending; half a
//   second later nothing is, and a key typed then is that key (an
//   unfinished sequence never blocks later keys).
//
// Input: the first byte picks the character set (UTF-8, Latin-1 through a
// table, BIG5, GB18030, Shift-JIS, GBK, EUC-JP or EUC-KR through iconv) and,
// with its top bit, answers awaited for the first second (a lone ESC waits);
// then records of a time step (one byte, in milliseconds, times four), a
// length (one byte) and that many bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/common/cp437.h"
#include "platform/terminal/iconv_input.h"
#include "platform/terminal/key_mapper.h"
#include "platform/terminal/key_tokeniser.h"

namespace velko {
namespace {

std::shared_ptr<InputCharacterSet> CharacterSet(uint8_t choice) {
  switch (choice % 8) {
    case 1: {
      SingleByteInput::HighHalf latin1;
      for (unsigned byte = 0x80; byte < 0x100; ++byte) latin1[byte - 0x80] = byte;
      return std::make_shared<SingleByteInput>(latin1);
    }
    case 2:
      return IconvInput::Open("BIG5");
    case 3:
      return IconvInput::Open("GB18030");
    case 4:
      return IconvInput::Open("SHIFT_JIS");
    case 5:
      return IconvInput::Open("GBK");
    case 6:
      return IconvInput::Open("EUC-JP");
    case 7:
      return IconvInput::Open("EUC-KR");
    default:
      return nullptr;  // UTF-8
  }
}

void CheckUnit(const KeyUnit& unit) {
  FUZZ_CHECK(unit.parameterLength <= KeyUnit::kMaxParameterBytes);
  const std::optional<DecodedKey> decoded = MapKeyUnit(unit);
  if (!decoded || decoded->isBreak) return;
  if (decoded->report.kind != TerminalReport::Kind::kNone) {
    // The terminal's answer to a query (a palette entry, its cursor style,
    // its attributes) types nothing; a cursor style is one CSI Ps SP q can
    // put back as xterm defines it.
    FUZZ_CHECK(decoded->key.character == 0 && decoded->key.scanCode == 0);
    if (decoded->report.kind == TerminalReport::Kind::kCursorStyle) {
      FUZZ_CHECK(decoded->report.cursorStyle <= 6);
    }
    return;
  }
  FUZZ_CHECK(!unit.late);
  const KeyStroke key = decoded->key;
  if (key.character == 0) {
    FUZZ_CHECK(key.scanCode != 0);  // an extended key names its key
    return;
  }
  // Control characters only come with the scan code of their key.
  if (key.character < 0x20) FUZZ_CHECK(key.scanCode != 0);
  if (key.character == 0x7F) FUZZ_CHECK(false);
}

}  // namespace
}  // namespace velko

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velko;
  if (size < 1) return 0;
  KeyTokeniser whole(CharacterSet(data[0]));
  KeyTokeniser split(CharacterSet(data[0]));
  std::vector<KeyUnit> wholeUnits;
  std::vector<KeyUnit> splitUnits;

  uint64_t now = 1000000;
  const uint64_t answersDue = (data[0] & 0x80) != 0 ? now + 1000000 : 0;
  if (answersDue != 0) {
    whole.ExpectAnswersUntil(answersDue);
    split.ExpectAnswersUntil(answersDue);
  }
  size_t fed = 0;
  size_t at = 1;
  while (at + 2 <= size) {
    const uint64_t previous = now;
    now += uint64_t{data[at]} * 4000;
    const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
    const std::string_view bytes(reinterpret_cast<const char*>(data + at + 2), length);
    at += 2 + length;

    // The platform expires what waited too long before it reads new bytes.
    for (KeyTokeniser* tokeniser : {&whole, &split}) {
      const std::optional<uint64_t> deadline = tokeniser->Deadline();
      // What was pending at the last read had not yet waited too long.
      if (deadline) FUZZ_CHECK(*deadline > previous);
      if (deadline && *deadline <= now) {
        tokeniser->Expire(now, tokeniser == &whole ? wholeUnits : splitUnits);
        FUZZ_CHECK(!tokeniser->Deadline());
      }
    }
    whole.Feed(bytes, now, wholeUnits);
    for (char byte : bytes) split.Feed(std::string_view(&byte, 1), now, splitUnits);
    fed += length;
    FUZZ_CHECK(wholeUnits.size() <= fed);
  }
  now += std::max(KeyTokeniser::kLoneEscapeMicroseconds, KeyTokeniser::kUnendedStringMicroseconds);
  now = std::max(now, answersDue);
  whole.Expire(now, wholeUnits);
  split.Expire(now, splitUnits);
  FUZZ_CHECK(!whole.Deadline());
  FUZZ_CHECK(!split.Deadline());
  FUZZ_CHECK(wholeUnits.size() <= fed);
  FUZZ_CHECK(wholeUnits == splitUnits);
  for (const KeyUnit& unit : wholeUnits) CheckUnit(unit);

  // Half a second of silence later, a typed key is that key and nothing else.
  now += KeyTokeniser::kLateMicroseconds;
  whole.Expire(now, wholeUnits);
  const size_t before = wholeUnits.size();
  whole.Feed("q", now, wholeUnits);
  FUZZ_CHECK(wholeUnits.size() == before + 1);
  const std::optional<DecodedKey> q = MapKeyUnit(wholeUnits.back());
  FUZZ_CHECK(q && !q->isBreak && q->key.character == 'q');
  return 0;
}
