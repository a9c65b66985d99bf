// libansilove as an independent reference for the ANSI device: it renders
// ANSI art with the same immediate wrap at column 80, and a screen of ours is
// compared with its picture as pixels, cell by cell: our cells are drawn with
// the glyphs libansilove itself draws (taken from a sheet it renders of every
// character) in the colours of the emulated VGA. Only behaviour the two share
// may be compared: no scrolling, no CR without LF, no BEL, BS, FF or tabs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace velko::testing {

// The cell (character in the low byte, attribute in the high byte) at a
// 0-based column and row of our screen.
using CellAt = std::function<uint16_t(int column, int row)>;
// 0xRRGGBB of text colour 0-15.
using ColourOf = std::function<uint32_t(uint8_t colour)>;

// Compares rows x 80 cells of ours with libansilove's picture of bytes.
// Rows beyond either side count as black. Returns a description of up to
// ten differing cells (empty when every cell matches) and sets *differing to
// their number, or to -1 when libansilove drew nothing.
std::string CompareWithAnsilove(const std::string& bytes, int rows, const CellAt& cellAt,
                                const ColourOf& colourOf, int* differing);

// The rows of libansilove's picture of bytes (0 when it drew none).
int AnsiloveRows(const std::string& bytes);

// How many of the 256 characters the glyph sheet has (libansilove draws all
// but 9, 10, 13, 26 and 27), and whether a glyph row has pixels, for a check
// of the sheet itself.
int KnownGlyphs();
bool GlyphRowHasPixels(uint8_t character, int row);

}  // namespace velko::testing
