// The door's options as a board's door command may give them, in any
// order and number, for a program that saves and one that does not.
// Checks:
// - options taken are consistent: a door names one connection, a program
//   that saves has its directory and one that does not has none, --telnet
//   only on standard input and output;
// - a refusal says why, and no control byte of an argument reaches the
//   sentence (it goes to the board's log).
//
// Input: NUL-separated words, each an option's name and, after the first
// '=', its argument.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/door/door_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace velko;
  std::string_view input(reinterpret_cast<const char*>(bytes), size);
  CommandLine line;
  while (!input.empty() && line.given.size() < 32) {
    const size_t end = input.find('\0');
    const std::string_view word = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    const size_t equals = word.find('=');
    line.given.push_back(CommandLine::Given{
        std::string(word.substr(0, equals)),
        equals == std::string_view::npos ? std::string() : std::string(word.substr(equals + 1))});
  }
  for (const bool savesFiles : {true, false}) {
    DoorOptions options;
    std::string error;
    const bool taken = DoorOptionsFrom(line, savesFiles, options, error);
    for (const char c : error) FUZZ_CHECK(static_cast<uint8_t>(c) >= 0x20 && c != 0x7F);
    if (!taken) {
      FUZZ_CHECK(!error.empty());
      continue;
    }
    if (!options.anyGiven) continue;
    FUZZ_CHECK(options.Wanted());
    FUZZ_CHECK(!(options.standardStreams && !options.dropFile.empty()));
    FUZZ_CHECK(savesFiles == !options.saveDirectory.empty());
    FUZZ_CHECK(!(options.telnet && !options.dropFile.empty()));
  }
  return 0;
}
