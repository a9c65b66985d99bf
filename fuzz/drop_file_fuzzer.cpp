// A DOOR32.SYS file from outside into the door's reader. Checks:
// - every name kept is printable CP437 (no control byte, no DEL, no 0xFF),
//   at most kDropFileMaximumName bytes, no blank at either end;
// - no control byte reaches the board's log: the names as logged and the
//   refusal's sentence hold none (C0, DEL, or a C1 control in UTF-8);
// - a file is taken or refused with a reason, never both or neither;
// - the comm type is one of the three.
//
// Input: the file's text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/door/drop_file.h"

namespace velko {
namespace {

bool PrintableCp437(std::string_view name) {
  for (const char c : name) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F || b == 0xFF) return false;
  }
  return name.size() <= kDropFileMaximumName &&
         (name.empty() || (name.front() != ' ' && name.back() != ' '));
}

// UTF-8 text a terminal shows as text: no C0 control, DEL or C1 control.
bool NoControls(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x20 || b == 0x7F) return false;
    if (b == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) >= 0x80 &&
        static_cast<uint8_t>(text[i + 1]) <= 0x9F) {
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace velko

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace velko;
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  std::string error;
  const std::optional<DropFile> drop = ParseDropFile(text, error);
  FUZZ_CHECK(drop.has_value() == error.empty());
  FUZZ_CHECK(NoControls(error));
  if (!drop) return 0;
  FUZZ_CHECK(drop->commType == DropFile::CommType::kLocal ||
             drop->commType == DropFile::CommType::kSerial ||
             drop->commType == DropFile::CommType::kTelnet);
  FUZZ_CHECK(drop->commHandle >= 0);
  for (const std::string* name : {&drop->boardName, &drop->realName, &drop->handle}) {
    FUZZ_CHECK(PrintableCp437(*name));
    FUZZ_CHECK(NoControls(NameForLog(*name)));
  }
  FUZZ_CHECK(NoControls(NameForLog(text)));
  return 0;
}
