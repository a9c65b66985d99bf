/*
 * Turns a record of changed rows into full screens, each with its time in PIT clocks. One loop
 * walks the entries in order, and a single screen carries over between them, so a row an entry
 * leaves out keeps its earlier content. Each entry is checked before its rows are copied; the
 * first bad one ends decoding with a failure text, and the screens before it stay in the result.
 */
#include "tests/dos/screen_record.h"

#include <algorithm>
#include <bit>

namespace velko::dosbox {
namespace {

constexpr size_t kEntryHeader = 12;
constexpr size_t kRowBytes = 160;
constexpr int kRows = 25;

// Does no bounds check, so callers make sure the bytes are there first. The cast keeps a byte of
// 0x80 or more from sign-extending over the others.
uint32_t Little(std::string_view bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count; i-- > 0;) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

}  // namespace

ScreenRecord DecodeScreenRecord(std::string_view record, uint32_t originTicks) {
  ScreenRecord decoded;
  Screen screen{};
  for (size_t at = 0; at < record.size();) {
    if (record.size() - at < kEntryHeader) {
      decoded.failure = "the record ends inside an entry's header at byte " + std::to_string(at);
      return decoded;
    }
    uint32_t ticks = Little(record, at, 4);
    const uint32_t count = Little(record, at + 4, 2);
    const uint32_t requests = Little(record, at + 6, 1);
    const uint32_t status = Little(record, at + 7, 1);
    const uint32_t rows = Little(record, at + 8, 4);
    if ((status & 0x06) != 0x04) {
      decoded.failure = "an entry taken outside mode 2 at byte " + std::to_string(at);
      return decoded;
    }
    if (rows == 0 || rows >= (1u << kRows)) {
      decoded.failure =
          "an entry with no rows or rows beyond the 25th at byte " + std::to_string(at);
      return decoded;
    }
    const size_t length = kEntryHeader + size_t(std::popcount(rows)) * kRowBytes;
    if (record.size() - at < length) {
      decoded.failure = "the record ends inside an entry's rows at byte " + std::to_string(at);
      return decoded;
    }
    // A count of 0 stands for a full period, which the outer modulo turns into 0 clocks gone;
    // 65535 gives 1.
    const uint32_t gone = (kClocksPerTick - count) % kClocksPerTick;
    if ((requests & 0x01) != 0 && gone < kClocksPerTick / 2) ++ticks;
    size_t from = at + kEntryHeader;
    for (int row = 0; row < kRows; ++row) {
      if ((rows & (1u << row)) == 0) continue;
      std::copy_n(record.begin() + static_cast<std::ptrdiff_t>(from), kRowBytes,
                  screen.begin() + row * kRowBytes);
      from += kRowBytes;
    }
    // The unsigned difference wraps and is then read as signed, so a tick just before the origin
    // gives -1.
    const auto elapsedTicks = static_cast<int32_t>(ticks - originTicks);
    decoded.screens.push_back(
        RecordedScreen{int64_t{elapsedTicks} * kClocksPerTick + int64_t{gone}, screen});
    at += length;
  }
  return decoded;
}

}  // namespace velko::dosbox
