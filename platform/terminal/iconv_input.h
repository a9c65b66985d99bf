// Typed characters in any character set iconv knows by name, the one a
// locale's nl_langinfo(CODESET) gives: multi-byte sets whose trail bytes may
// lie below 0x80 (BIG5, GBK, GB18030, Shift-JIS) and the EUC sets among
// them. A character is decoded only once all its bytes are there, so a
// trail byte never passes as ASCII, however the bytes are split into reads.
#pragma once

#include <iconv.h>

#include <memory>
#include <string>

#include "platform/terminal/input_character_set.h"

namespace velko {

class IconvInput final : public InputCharacterSet {
 public:
  // Nothing when iconv does not know the set.
  static std::unique_ptr<IconvInput> Open(const std::string& codeset);
  ~IconvInput() override;
  IconvInput(const IconvInput&) = delete;
  IconvInput& operator=(const IconvInput&) = delete;

  Character Decode(std::string_view bytes) override;

 private:
  explicit IconvInput(iconv_t converter) : converter_(converter) {}
  iconv_t converter_;  // the set to UTF-32LE; holds the shift state, if any
};

}  // namespace velko
