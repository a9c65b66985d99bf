// The keys of a bulletin board caller's terminal (ANSI-BBS): besides the
// cursor keys and the xterm forms that MapKeyUnit knows, End is CSI K,
// Insert CSI @, Page Up CSI V and Page Down CSI U, as the terminals of
// bulletin boards send them. Backspace is BS; DEL is Backspace too, because
// the telnet clients of today send it for that key (so a terminal whose
// Delete key sends DEL gets a Backspace from it). Pure.
#pragma once

#include <optional>

#include "platform/terminal/key_mapper.h"

namespace velko {

std::optional<DecodedKey> MapAnsiBbsKeyUnit(const KeyUnit& unit);

}  // namespace velko
