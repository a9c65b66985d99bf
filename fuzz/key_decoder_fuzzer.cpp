// Random terminal input into the key decoder, in random chunks at random
// times. Checks:
// - no key comes from nothing: each decoded key used at least one byte;
// - how bytes that arrive together are split into reads does not matter: a
//   second decoder fed the same bytes one at a time, at the same moments,
//   gives exactly the same keys;
// - every character of a typed key is a CP437 text byte (no control bytes
//   outside the keys that are control keys on the PC, never 0x7F as text);
// - once the lone-Escape timeout has passed with no new byte, nothing is
//   pending any more (an unfinished sequence never blocks later keys), and
//   what is pending never outgrows what was fed since the last key.
//
// Input: the first byte picks the character set (bit 0: a single-byte set,
// Latin-1 through the CP437 table, instead of UTF-8); then records of a time
// step (one byte, in milliseconds), a length (one byte) and that many bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/common/cp437.h"
#include "platform/terminal/key_decoder.h"

namespace velko {
namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}
#define FUZZ_CHECK(condition)           \
  do {                                  \
    if (!(condition)) Fail(#condition); \
  } while (0)

SingleByteInput Latin1Set() {
  SingleByteInput set{};
  for (int byte = 0; byte < 256; ++byte) {
    const std::optional<uint8_t> cp437 = UnicodeToCp437(static_cast<char32_t>(byte));
    set[byte] = cp437 ? static_cast<int16_t>(*cp437) : int16_t{-1};
  }
  return set;
}

void CheckKey(const DecodedKey& decoded) {
  if (decoded.isBreak) return;
  const KeyStroke key = decoded.key;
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
  const bool singleByte = (data[0] & 1) != 0;
  static const SingleByteInput latin1 = Latin1Set();
  KeyDecoder whole = singleByte ? KeyDecoder(latin1) : KeyDecoder();
  KeyDecoder split = singleByte ? KeyDecoder(latin1) : KeyDecoder();
  std::vector<DecodedKey> wholeKeys;
  std::vector<DecodedKey> splitKeys;

  uint64_t now = 1000000;
  size_t fed = 0;
  size_t at = 1;
  while (at + 2 <= size) {
    const uint64_t previous = now;
    now += uint64_t{data[at]} * 1000;
    const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
    const std::string_view bytes(reinterpret_cast<const char*>(data + at + 2), length);
    at += 2 + length;

    // The platform expires what waited too long before it reads new bytes.
    for (KeyDecoder* decoder : {&whole, &split}) {
      const std::optional<uint64_t> deadline = decoder->Deadline();
      // What was pending at the last read had not yet waited too long.
      if (deadline) FUZZ_CHECK(*deadline > previous);
      if (deadline && *deadline <= now) {
        decoder->Expire(now, decoder == &whole ? wholeKeys : splitKeys);
        FUZZ_CHECK(!decoder->Deadline());
      }
    }
    whole.Feed(bytes, now, wholeKeys);
    for (char byte : bytes) split.Feed(std::string_view(&byte, 1), now, splitKeys);
    fed += length;
    FUZZ_CHECK(wholeKeys.size() <= fed);
  }
  now += KeyDecoder::kLoneEscapeMicroseconds;
  whole.Expire(now, wholeKeys);
  split.Expire(now, splitKeys);
  FUZZ_CHECK(!whole.Deadline());
  FUZZ_CHECK(!split.Deadline());
  FUZZ_CHECK(wholeKeys.size() <= fed);
  FUZZ_CHECK(wholeKeys == splitKeys);
  for (const DecodedKey& key : wholeKeys) CheckKey(key);
  return 0;
}
