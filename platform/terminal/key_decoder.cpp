#include "platform/terminal/key_decoder.h"

namespace velko {

void KeyDecoder::Feed(std::string_view bytes, uint64_t now, std::vector<DecodedKey>& out) {
  tokeniser_.Feed(bytes, now, units_);
  Map(out);
}

void KeyDecoder::Expire(uint64_t now, std::vector<DecodedKey>& out) {
  tokeniser_.Expire(now, units_);
  Map(out);
}

void KeyDecoder::Map(std::vector<DecodedKey>& out) {
  for (const KeyUnit& unit : units_) {
    if (const std::optional<DecodedKey> key = map_(unit)) out.push_back(*key);
  }
  units_.clear();
}

}  // namespace velko
