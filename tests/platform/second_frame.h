// What an encoder sends for a second frame once it has sent the first: the
// bytes of a change, for the encoder tests.
#pragma once

#include <string>

#include "platform/terminal/frame_encoder.h"

namespace velko::test {

inline std::string SecondFrameBytes(FrameEncoder& encoder, const Frame& first,
                                    const Frame& second) {
  std::string out;
  encoder.Encode(first, out);
  out.clear();
  encoder.Encode(second, out);
  return out;
}

}  // namespace velko::test
