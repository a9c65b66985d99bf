// Stand-in until the screen images land.
#pragma once

#include <array>

namespace velko {

inline constexpr std::array<const char*, 5> kTaglines = {
    "|08O|07n|15e tagline of thirty-eight characters|07x|08Y",
    "|08T|07w|15o: twenty-eight chars|07x|08Y",
    "|08T|07h|15ree|07x|08Y",
    "|08F|07o|15ur|07x|08Y",
    "|08F|07i|15ve|07x|08Y",
};

}  // namespace velko
