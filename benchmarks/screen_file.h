/* A recorded sequence of 80x25 screens, as the comparison benchmark hands it
 * to the ncurses painter: per frame a header, then the cells that changed
 * since the frame before. Colours are terminal palette indices, -1 for the
 * terminal's default colour. Native byte order: both ends run here. */
#ifndef VELKO_BENCHMARKS_SCREEN_FILE_H
#define VELKO_BENCHMARKS_SCREEN_FILE_H

#include <stdint.h>

enum { kScreenFileColumns = 80, kScreenFileRows = 25 };

struct ScreenFrameHeader {
  uint16_t changedCells;
  uint8_t cursorVisible;
  uint8_t cursorRow;
  uint8_t cursorColumn;
  uint8_t reserved[3];
};

struct ScreenFileCell {
  uint32_t codePoint; /* 0: blank */
  int16_t foreground;
  int16_t background;
  uint16_t index; /* row * 80 + column */
  uint8_t blink;
  uint8_t reserved;
};

#endif
