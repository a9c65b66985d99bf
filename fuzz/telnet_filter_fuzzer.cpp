// A caller's bytes into the door's telnet filter, whole and cut in two at a
// point the input picks. Checks:
// - the cut does not matter: data, answers and the break are the same;
// - no more data than bytes came, and no more CRs (Enter, CR NUL or CR LF,
//   is one CR);
// - no input makes the answers grow without the caller's requests changing
//   an option's state: at most one answer (three bytes) a request, and once
//   the input is through, asking again for an option it named or the door
//   offers, on or off, twice in
//   a row is answered at most the first time (a caller who never reads
//   cannot make the door's output grow).
//
// Input: the first byte picks the cut (its share of the rest); the rest is
// what the caller sends after the door's greeting.
#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/door/telnet_filter.h"

namespace velko {
namespace {

using namespace telnet;

struct Result {
  std::string data;
  std::string replies;
  bool breakAsked = false;
};

Result Feed(TelnetFilter& filter, std::string_view bytes, size_t cut) {
  Result result;
  result.breakAsked = filter.Feed(bytes.substr(0, cut), result.data, result.replies);
  result.breakAsked |= filter.Feed(bytes.substr(cut), result.data, result.replies);
  return result;
}

}  // namespace
}  // namespace velko

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace velko;
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(bytes + 1), size - 1);
  const size_t cut = input.size() * bytes[0] / 256;
  TelnetFilter whole;
  whole.Greeting();
  const Result all = Feed(whole, input, input.size());
  TelnetFilter split;
  split.Greeting();
  const Result parts = Feed(split, input, cut);
  FUZZ_CHECK(all.data == parts.data);
  FUZZ_CHECK(all.replies == parts.replies);
  FUZZ_CHECK(all.breakAsked == parts.breakAsked);
  FUZZ_CHECK(all.data.size() <= input.size());
  FUZZ_CHECK(std::count(all.data.begin(), all.data.end(), '\r') <=
             std::count(input.begin(), input.end(), '\r'));
  // Each answer is IAC, a verb and an option, and answers a request of
  // three bytes or more.
  FUZZ_CHECK(all.replies.size() % 3 == 0);
  FUZZ_CHECK(all.replies.size() <= input.size());
  // Out of whatever command or subnegotiation the input left unfinished.
  std::string ignored, ignoredReplies;
  whole.Feed(std::string(600, '\0'), ignored, ignoredReplies);
  // The options the input may have named, and those the door offers.
  std::bitset<256> options;
  for (const char c : input) options.set(static_cast<uint8_t>(c));
  for (const uint8_t offered : {kBinary, kEcho, kSuppressGoAhead}) options.set(offered);
  for (const uint8_t verb : {kDo, kDont, kWill, kWont}) {
    for (unsigned option = 0; option < 256; ++option) {
      if (!options[option]) continue;
      const std::string request{char(kIac), char(verb), char(option)};
      std::string data, first, again;
      whole.Feed(request, data, first);
      whole.Feed(request, data, again);
      FUZZ_CHECK(first.size() <= 3);
      FUZZ_CHECK(again.empty());
      FUZZ_CHECK(data.empty());
    }
  }
  return 0;
}
