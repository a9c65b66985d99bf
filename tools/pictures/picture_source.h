// The text form in which the screen pictures are drawn and kept: a character
// layer in UTF-8 and an attribute layer of one-letter keys, one text row per
// screen row, so that a picture can be read and edited in any text editor.
//
//   # a comment
//   picture image1          the picture's name, which names the generated data
//   size 80 50              columns and rows; a ScreenImage is always 80 x 50
//   blank 0F                the attribute of background cells (hex)
//   key R 0C                attribute-layer key R stands for attribute 0x0C
//   chars 0                 character layer, first screen row 0; every row is
//   |...80 characters...|   written between two bars, so that blanks at its
//   attrs 0                 end survive any editor
//   |...80 keys...|         a blank key is a background cell
//
// Rows that the layers do not cover are background blanks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velko {

inline constexpr int kPictureColumns = 80;
inline constexpr int kPictureRows = 50;
inline constexpr int kPictureCells = kPictureColumns * kPictureRows;

// One cell of a picture under construction. A cell without an attribute is
// background: it gets the blank attribute of the picture it ends up in, which
// lets the section forms share one frame over different backgrounds.
struct PictureCell {
  uint8_t character = ' ';
  std::optional<uint8_t> attribute;
  bool operator==(const PictureCell&) const = default;
};

struct Picture {
  std::string name;
  uint8_t blank = 0x0F;
  std::array<PictureCell, kPictureCells> cells{};

  PictureCell& At(int column, int row) { return cells[row * kPictureColumns + column]; }
  const PictureCell& At(int column, int row) const { return cells[row * kPictureColumns + column]; }
};

// Where a source went wrong. Lines and columns of the source count from 1
// (columns in characters, as an editor shows them); the picture row and
// column, when the fault lies in a layer, count from 0 like the screen.
struct SourceError {
  int line = 0;
  int column = 0;
  std::optional<int> pictureRow;
  std::optional<int> pictureColumn;
  std::string message;
};

// "file:line:column: picture row R, column C: message", the form compilers
// use, so that editors jump to the place.
std::string FormatSourceError(std::string_view fileName, const SourceError& error);

using PictureParse = std::variant<Picture, SourceError>;

// Reads a picture source. Never throws on any input.
PictureParse ParsePictureSource(std::string_view text);

// The 8006-byte ScreenImage: header 80, 50, 8000 (16-bit little-endian),
// then every cell as character and attribute; background cells take the
// picture's blank attribute.
inline constexpr int kScreenImageBytes = 6 + 2 * kPictureCells;
std::array<uint8_t, kScreenImageBytes> EncodeScreenImage(const Picture& picture);

// A picture from the 8000 cell bytes of a screen (character, attribute, ...).
// Blanks in the blank attribute become background cells.
Picture DecodeScreenCells(const uint8_t* cells, uint8_t blank, std::string name);

// Writes a picture as a source that ParsePictureSource reads back into the
// same ScreenImage: attribute keys are chosen as needed and the layers cover
// the rows from the first to the last one that is not all background.
// Character 0 is written as a blank (CP437 shows both alike). Nothing is
// returned when the picture uses more attributes than there are keys.
std::optional<std::string> WritePictureSource(const Picture& picture);

// Parses a hex byte such as "0F" or "0x0F".
std::optional<uint8_t> ParseHexByte(std::string_view text);

}  // namespace velko
