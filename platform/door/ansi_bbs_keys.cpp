/*
 * Tries four board-specific key sequences first and hands every other key unit to MapKeyUnit.
 */
#include "platform/door/ansi_bbs_keys.h"

namespace velko {
namespace {

struct BbsKey {
  char final;
  uint8_t scanCode;
};
constexpr BbsKey kBbsKeys[] = {
    {'K', scan_code::kEnd},
    {'@', scan_code::kInsert},
    {'V', scan_code::kPageUp},
    {'U', scan_code::kPageDown},
};

}  // namespace

std::optional<DecodedKey> MapAnsiBbsKeyUnit(const KeyUnit& unit) {
  // A sequence with parameters, such as CSI 5 K, skips the table even when its final byte matches.
  if (unit.kind == KeyUnit::Kind::kCsi && !unit.late && !unit.hasIntermediates &&
      unit.Parameters().empty()) {
    for (const BbsKey& key : kBbsKeys) {
      if (unit.final == key.final) return DecodedKey{false, KeyStroke{0, key.scanCode}};
    }
  }
  return MapKeyUnit(unit);
}

}  // namespace velko
