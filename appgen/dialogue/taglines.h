// Stand-in until the screen images land.
#pragma once

#include <array>
#include <cstdint>

namespace velko {

inline constexpr uint8_t kTaglineCount = 5;

inline constexpr std::array<const char*, kTaglineCount> kTaglines = {
    "|08O|07n|15e tagline of thirty-eight characters|07x|08Y",
    "|08T|07w|15o: twenty-eight chars|07x|08Y",
    "|08T|07h|15ree|07x|08Y",
    "|08F|07o|15ur|07x|08Y",
    "|08F|07i|15ve|07x|08Y",
};

constexpr const char* Tagline(uint8_t number) {
  return number >= 1 && number <= kTaglineCount ? kTaglines[number - 1] : nullptr;
}

}  // namespace velko
