/*
 * Passes bytes or the time to the tokeniser, maps its units to keys, and lets reports among them
 * extend or close the wait for answers.
 */
#include "platform/terminal/key_decoder.h"

namespace velko {

void KeyDecoder::Feed(std::string_view bytes, uint64_t now, std::vector<DecodedKey>& out) {
  tokeniser_.Feed(bytes, now, units_);
  Map(now, out);
}

void KeyDecoder::Expire(uint64_t now, std::vector<DecodedKey>& out) {
  tokeniser_.Expire(now, units_);
  Map(now, out);
}

void KeyDecoder::ExpectAnswers(uint64_t now) {
  ++fencesDue_;
  tokeniser_.ExpectAnswersUntil(now + kAnswerWindowMicroseconds);
}

void KeyDecoder::StopExpectingAnswers() {
  fencesDue_ = 0;
  tokeniser_.ExpectAnswersUntil(std::nullopt);
}

void KeyDecoder::Map(uint64_t now, std::vector<DecodedKey>& out) {
  for (const KeyUnit& unit : units_) {
    const std::optional<DecodedKey> key = map_(unit);
    if (!key) continue;
    out.push_back(*key);
    if (key->report.kind == TerminalReport::Kind::kNone || fencesDue_ == 0) continue;
    // Only device attributes pay off a fence: with two due, the first leaves 1 and renews the
    // window, the second closes it.
    if (key->report.kind == TerminalReport::Kind::kDeviceAttributes && --fencesDue_ == 0) {
      tokeniser_.ExpectAnswersUntil(std::nullopt);
    } else {
      // More are on their way.
      tokeniser_.ExpectAnswersUntil(now + kAnswerWindowMicroseconds);
    }
  }
  // Clears units that gave no key too, so none is mapped twice.
  units_.clear();
}

}  // namespace velko
