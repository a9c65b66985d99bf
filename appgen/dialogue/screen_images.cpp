#include "appgen/dialogue/screen_images.h"

#include "appgen/dialogue/screen_image_data.h"

namespace velko {
namespace {

// 7999, not 8000: the copy stops short of the last cell's attribute byte
// (row 49, column 79), which keeps whatever was there. The copy goes to the
// colour text buffer whatever the display mode, without waiting for retrace.
constexpr uint16_t kCopyLength = kScreenImageCellBytes - 1;

void CopyImage(Machine& machine, const uint8_t* block) {
  machine.CopyToMemory(segment::kColourText, 0, block + kScreenImageHeaderSize, kCopyLength);
}

const uint8_t* ImageBlock(uint8_t number) {
  using namespace screen_image_data;
  switch (number) {
    case 1:
      return kImage1;
    case 2:
      return kImage2;
    case 3:
      return kImage3;
    case 4:
      return kImage4;
    case 5:
      return kImage5;
    case 6:
      return kImage6;
    case 7:
      return kImage7;
    case 8:
      return kImage8;
    default:
      return nullptr;
  }
}

}  // namespace

void ShowImage(Machine& machine, uint8_t number) {
  const uint8_t* block = ImageBlock(number);
  if (block != nullptr) CopyImage(machine, block);
}

void ShowMenuBackdrop(Machine& machine) { CopyImage(machine, screen_image_data::kMenuBackdrop); }

}  // namespace velko
