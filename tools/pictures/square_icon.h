// A square icon from a picture of any shape: the picture centred on a black
// square as wide as its longer side, then resampled to the icon's size by
// area (each icon pixel the mean of the picture pixels it covers), so that
// small icons keep the art's colours blended rather than dropping rows of it.
#pragma once

#include <cstdint>
#include <vector>

namespace velko {

// 8-bit RGB pixels, rows top to bottom, three bytes a pixel.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

RgbImage SquareIcon(const RgbImage& picture, int size);

}  // namespace velko
