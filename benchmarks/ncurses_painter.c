/* The peer of the comparison benchmark: an ordinary ncurses program that
 * paints a recorded sequence of screens, each with one refresh(), so that
 * ncurses' own optimised update decides what the terminal receives.
 *
 *   ncurses_painter [--first] SCREENS
 *
 * SCREENS holds frames as the benchmark writes them (screen_file.h): the
 * cells that changed since the frame before, and the cursor. --first paints
 * only the first frame. After painting it says "painted" on standard error
 * and waits for a key, so that its memory can be read while it still runs. */
#include <curses.h>
#include <locale.h>
#include <stdint.h>
#include <stdio.h>
#include <wchar.h>

#include "benchmarks/screen_file.h"

static int PaintFrame(FILE* in) {
  struct ScreenFrameHeader header;
  if (fread(&header, sizeof header, 1, in) != 1) return 0;
  for (unsigned i = 0; i < header.changedCells; ++i) {
    struct ScreenFileCell cell;
    if (fread(&cell, sizeof cell, 1, in) != 1) return 0;
    const int pair = alloc_pair(cell.foreground, cell.background);
    wchar_t text[2] = {(wchar_t)(cell.codePoint == 0 ? L' ' : cell.codePoint), 0};
    cchar_t glyph;
    setcchar(&glyph, text, cell.blink ? A_BLINK : A_NORMAL, 0, &pair);
    mvadd_wch(cell.index / kScreenFileColumns, cell.index % kScreenFileColumns, &glyph);
  }
  curs_set(header.cursorVisible ? 1 : 0);
  move(header.cursorRow, header.cursorColumn);
  refresh();
  return 1;
}

int main(int argc, char** argv) {
  const int firstOnly = argc > 2;
  FILE* in = fopen(argv[argc - 1], "rb");
  if (argc < 2 || in == NULL) {
    fprintf(stderr, "usage: ncurses_painter [--first] SCREENS\n");
    return 2;
  }
  setlocale(LC_ALL, "");
  initscr();
  start_color();
  use_default_colors();
  raw();
  noecho();
  nonl();
  while (PaintFrame(in) && !firstOnly) {
  }
  fclose(in);
  fputs("painted\n", stderr);
  getch();
  endwin();
  return 0;
}
