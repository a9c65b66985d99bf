// Browser key events to the PC keyboard's (character, scan code) pairs, the
// same pairs the terminal platform gives: each event becomes the bytes an
// xterm sends for that key, and the terminal's key decoder reads them.
//
// A browser event is one whole key, so nothing ever follows an Escape: it
// is the Escape key at once, without the terminal's wait for more bytes.
// Ctrl-C is the break request. Keys a terminal sends nothing for (Shift,
// CapsLock, dead keys) give nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace velko {

struct BrowserKey {
  std::string_view key;  // KeyboardEvent.key, UTF-8
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool meta = false;
};

// The bytes an xterm sends for the key, or "" when it sends none.
std::string TerminalBytesFor(const BrowserKey& key);

// Whether the key types a character the PC's set (CP437) lacks ("€", "日"):
// a key that would type text and makes no key, which the page shows.
bool TypesACharacterThePcLacks(const BrowserKey& key);

// The keys that the event makes, appended to out. Each event is decoded on
// its own: it is a whole key, never the start or the rest of a sequence.
void PressBrowserKey(const BrowserKey& key, std::vector<DecodedKey>& out);

}  // namespace velko
