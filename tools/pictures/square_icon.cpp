#include "tools/pictures/square_icon.h"

#include <algorithm>

namespace velko {
namespace {

// The picture centred on a black square.
RgbImage Padded(const RgbImage& picture) {
  const int side = std::max(picture.width, picture.height);
  RgbImage square{side, side, std::vector<uint8_t>(static_cast<size_t>(side) * side * 3, 0)};
  const int left = (side - picture.width) / 2;
  const int top = (side - picture.height) / 2;
  for (int y = 0; y < picture.height; ++y) {
    const auto row = picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width * 3;
    std::copy(row, row + picture.width * 3,
              square.pixels.begin() + (static_cast<std::ptrdiff_t>(top + y) * side + left) * 3);
  }
  return square;
}

// How much of source pixel i (of n) the target pixel t (of size) covers, in
// units of 1/(n*size): the target spans [t*n, (t+1)*n), the source pixel
// [i*size, (i+1)*size), both in those units.
long Overlap(int t, int i, int n, int size) {
  const long start = std::max(long{t} * n, long{i} * size);
  const long end = std::min(long{t + 1} * n, long{i + 1} * size);
  return std::max(0L, end - start);
}

}  // namespace

RgbImage SquareIcon(const RgbImage& picture, int size) {
  const RgbImage square = Padded(picture);
  const int n = square.width;
  RgbImage icon{size, size, std::vector<uint8_t>(static_cast<size_t>(size) * size * 3)};
  for (int ty = 0; ty < size; ++ty) {
    const int firstY = static_cast<int>(long{ty} * n / size);
    const int lastY = std::min(n - 1, static_cast<int>((long{ty + 1} * n - 1) / size));
    for (int tx = 0; tx < size; ++tx) {
      const int firstX = static_cast<int>(long{tx} * n / size);
      const int lastX = std::min(n - 1, static_cast<int>((long{tx + 1} * n - 1) / size));
      long sums[3] = {};
      long weights = 0;
      for (int y = firstY; y <= lastY; ++y) {
        const long wy = Overlap(ty, y, n, size);
        for (int x = firstX; x <= lastX; ++x) {
          const long w = wy * Overlap(tx, x, n, size);
          const uint8_t* pixel = &square.pixels[(static_cast<size_t>(y) * n + x) * 3];
          for (int c = 0; c < 3; ++c) sums[c] += w * pixel[c];
          weights += w;
        }
      }
      uint8_t* out = &icon.pixels[(static_cast<size_t>(ty) * size + tx) * 3];
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((sums[c] + weights / 2) / weights);
    }
  }
  return icon;
}

}  // namespace velko
