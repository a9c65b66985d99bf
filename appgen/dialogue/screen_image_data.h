// The compiled-in pictures as ScreenImage blocks: a 6-byte header (width 80,
// height 50, cell bytes 8000, 16-bit little-endian) and 4000 cells of
// character and attribute. The definitions are generated at build time from
// the picture sources in appgen/dialogue/pictures/.
//
// Only screen_images.cpp reaches these arrays, so the storage can change
// (for instance to run-length-coded cells where 72 KiB does not fit one
// 64 KiB segment) without touching any caller.
#pragma once

#include <cstdint>

namespace velko {

inline constexpr uint16_t kScreenImageHeaderSize = 6;
inline constexpr uint16_t kScreenImageCellBytes = 8000;
inline constexpr uint16_t kScreenImageSize = kScreenImageHeaderSize + kScreenImageCellBytes;

namespace screen_image_data {
extern const uint8_t kMenuBackdrop[kScreenImageSize];
extern const uint8_t kImage1[kScreenImageSize];  // title
extern const uint8_t kImage2[kScreenImageSize];  // personal section
extern const uint8_t kImage3[kScreenImageSize];  // affiliations section
extern const uint8_t kImage4[kScreenImageSize];  // artist section
extern const uint8_t kImage5[kScreenImageSize];  // writer section
extern const uint8_t kImage6[kScreenImageSize];  // coder section
extern const uint8_t kImage7[kScreenImageSize];  // courier section
extern const uint8_t kImage8[kScreenImageSize];  // site section
}  // namespace screen_image_data

}  // namespace velko
