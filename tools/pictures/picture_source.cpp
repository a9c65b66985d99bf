/*
 * Turns the text form of a screen picture into a Picture, and converts Pictures to and from the
 * screen's character and attribute bytes and back into text. Parser walks the source lines once:
 * single-line directives fill its state, while a character layer is checked and held until the
 * attribute layer for the same rows arrives, and only then are cells written. Faults travel as
 * SourceError values, and the first one ends the parse. WritePictureSource works in two passes,
 * first choosing keys and the row range, then printing the layers in the form that Parser accepts.
 */
#include "tools/pictures/picture_source.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "platform/common/cp437.h"
#include "tools/pictures/source_lines.h"

namespace velko {
namespace {

SourceError ErrorAt(int line, int column, std::string message) {
  return SourceError{line, column, std::nullopt, std::nullopt, std::move(message)};
}

// A pictureColumn of -1 means that the fault concerns the row as a whole; FormatSourceError then
// prints the row alone.
SourceError CellError(int line, int column, int row, int pictureColumn, std::string message) {
  return SourceError{line, column, row, pictureColumn, std::move(message)};
}

// One row of a layer: the code points between the two bars, with the source
// column of each.
struct LayerRow {
  int line = 0;
  std::vector<char32_t> cells;
  std::vector<int> columns;
};

// Splits "|...|" into exactly 80 code points, or says where it is wrong.
std::optional<SourceError> ReadLayerRow(const SourceLine& line, int pictureRow, LayerRow& row) {
  row.line = line.number;
  std::string_view rest = line.text.substr(1);  // after the opening bar
  // The opening bar is source column 1, so cell n stands at column n + 2. Counting goes by code
  // point, not by byte, which keeps the columns right after multi-byte characters.
  int column = 2;
  std::vector<char32_t> points;
  std::vector<int> columns;
  while (!rest.empty()) {
    size_t consumed = 0;
    std::optional<char32_t> point = DecodeUtf8(rest, consumed);
    if (!point) {
      return CellError(line.number, column, pictureRow, static_cast<int>(points.size()),
                       "invalid UTF-8");
    }
    points.push_back(*point);
    columns.push_back(column);
    rest.remove_prefix(consumed);
    ++column;
  }
  // The closing bar is the last bar of the line; blanks may follow it.
  size_t end = points.size();
  while (end > 0 && (points[end - 1] == ' ' || points[end - 1] == '\t')) --end;
  // Searching from the end lets a bar inside the row count as an ordinary cell; only the last one
  // closes it.
  if (end == 0 || points[end - 1] != '|') {
    return CellError(
        line.number, column, pictureRow, -1,
        "row does not end with a bar '|' after its " + std::to_string(kPictureColumns) + " cells");
  }
  const size_t count = end - 1;
  if (count != static_cast<size_t>(kPictureColumns)) {
    // Too long a row is reported at its first surplus cell, too short a one at its closing bar.
    // With 78 cells, columns[78] is source column 80, where the bar stands. The index is valid in
    // both cases because points still includes the closing bar.
    const int at =
        count > static_cast<size_t>(kPictureColumns) ? columns[kPictureColumns] : columns[count];
    return CellError(line.number, at, pictureRow, static_cast<int>(std::min<size_t>(count, 80)),
                     "row has " + std::to_string(count) + " cells between the bars, " +
                         std::to_string(kPictureColumns) + " expected");
  }
  row.cells.assign(points.begin(), points.begin() + kPictureColumns);
  row.columns.assign(columns.begin(), columns.begin() + kPictureColumns);
  return std::nullopt;
}

struct Layer {
  int line = 0;  // of the chars/attrs directive
  int firstRow = 0;
  std::vector<LayerRow> rows;
};

// Holds the state of one parse. Run moves the picture out at the end, so a Parser serves for a
// single call.
class Parser {
 public:
  explicit Parser(std::string_view text) : lines_(SplitSourceLines(text)) {}

  PictureParse Run() {
    size_t i = 0;
    while (i < lines_.size()) {
      const SourceLine& line = lines_[i];
      std::vector<Token> words = SplitWords(line);
      // Lines without words are skipped before front() is called below, which needs a non-empty
      // text.
      if (words.empty()) {
        ++i;
        continue;
      }
      if (line.text.front() == '|') {
        return ErrorAt(line.number, 1, "a layer row outside a 'chars' or 'attrs' block");
      }
      const std::string_view word = words[0].text;
      std::optional<SourceError> error;
      if (word == "picture") {
        error = Name(line, words);
      } else if (word == "size") {
        error = Size(line, words);
      } else if (word == "blank") {
        error = Blank(line, words);
      } else if (word == "key") {
        error = Key(line, words);
      } else if (word == "chars" || word == "attrs") {
        Layer layer;
        error = LayerHead(line, words, layer);
        // Step past the directive and take the lines that start with a bar. The first other line,
        // even an empty one, ends the block, so a bar row after a gap is reported as lying outside
        // a layer.
        ++i;
        while (!error && i < lines_.size() && !lines_[i].text.empty() &&
               lines_[i].text.front() == '|') {
          const int row = layer.firstRow + static_cast<int>(layer.rows.size());
          // Checked before the row is read, so rows handed on stay within 0 to 49 and can index
          // drawn_ and the picture's cells.
          if (row >= kPictureRows) {
            error = CellError(lines_[i].number, 1, row, -1,
                              "below the last row, " + std::to_string(kPictureRows - 1));
            break;
          }
          LayerRow layerRow;
          error = ReadLayerRow(lines_[i], row, layerRow);
          layer.rows.push_back(std::move(layerRow));
          ++i;
        }
        // Characters takes the layer over because it must outlive this block; Attributes only
        // reads its layer.
        if (!error) error = word == "chars" ? Characters(std::move(layer)) : Attributes(layer);
        if (error) return *error;
        // The index already stands on the first line after the block; falling through to the
        // increment below would skip that line.
        continue;
      } else {
        error =
            ErrorAt(line.number, words[0].column, "unknown directive '" + std::string(word) + "'");
      }
      if (error) return *error;
      ++i;
    }
    const int endLine = lines_.empty() ? 1 : lines_.back().number;
    if (pending_) {
      return ErrorAt(pending_->line, 1, "character layer without its attribute layer");
    }
    if (!named_) return ErrorAt(endLine, 1, "no 'picture' line names the picture");
    if (!sized_) return ErrorAt(endLine, 1, "no 'size 80 50' line");
    return std::move(picture_);
  }

 private:
  static std::optional<SourceError> Arguments(const SourceLine& line,
                                              const std::vector<Token>& words, size_t count,
                                              const char* usage) {
    // The words include the directive itself, hence count + 1. The error points at the first
    // surplus word, or just past the end of the line when a word is missing.
    if (words.size() != count + 1) {
      const int column = words.size() > count + 1 ? words[count + 1].column
                                                  : static_cast<int>(line.text.size()) + 1;
      return ErrorAt(line.number, column, std::string("expected: ") + usage);
    }
    return std::nullopt;
  }

  std::optional<SourceError> Name(const SourceLine& line, const std::vector<Token>& words) {
    if (auto error = Arguments(line, words, 1, "picture NAME")) return error;
    if (named_) return ErrorAt(line.number, words[0].column, "the picture is named twice");
    for (char c : words[1].text) {
      const bool fits =
          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      if (!fits) {
        return ErrorAt(line.number, words[1].column,
                       "a picture name has only letters, digits and '_'");
      }
    }
    picture_.name = std::string(words[1].text);
    named_ = true;
    return std::nullopt;
  }

  std::optional<SourceError> Size(const SourceLine& line, const std::vector<Token>& words) {
    if (auto error = Arguments(line, words, 2, "size 80 50")) return error;
    // The sizes are compared as text, so another spelling such as "080" is refused too.
    if (words[1].text != "80") {
      return ErrorAt(
          line.number, words[1].column,
          "wrong size: a screen picture is 80 columns wide, not " + std::string(words[1].text));
    }
    if (words[2].text != "50") {
      return ErrorAt(
          line.number, words[2].column,
          "wrong size: a screen picture is 50 rows high, not " + std::string(words[2].text));
    }
    sized_ = true;
    return std::nullopt;
  }

  std::optional<SourceError> Blank(const SourceLine& line, const std::vector<Token>& words) {
    if (auto error = Arguments(line, words, 1, "blank HEX-ATTRIBUTE")) return error;
    std::optional<uint8_t> value = ParseHexByte(words[1].text);
    if (!value) return ErrorAt(line.number, words[1].column, "not a hex attribute");
    // A repeated blank line is accepted and the last one wins. Background cells store no
    // attribute, so it also applies to layers read earlier.
    picture_.blank = *value;
    return std::nullopt;
  }

  // Keys are looked up while an attribute layer is being read, so a key line must come before the
  // layer that uses it. It may stand between a character layer and its attribute layer.
  std::optional<SourceError> Key(const SourceLine& line, const std::vector<Token>& words) {
    if (auto error = Arguments(line, words, 2, "key LETTER HEX-ATTRIBUTE")) return error;
    const std::string_view key = words[1].text;
    if (key.size() != 1 || key[0] <= ' ' || key[0] > '~' || key[0] == '|') {
      return ErrorAt(line.number, words[1].column,
                     "a key is one printable ASCII character other than '|' and '#'");
    }
    std::optional<uint8_t> value = ParseHexByte(words[2].text);
    if (!value) return ErrorAt(line.number, words[2].column, "not a hex attribute");
    if (keys_.count(key[0])) return ErrorAt(line.number, words[1].column, "key defined twice");
    keys_[key[0]] = *value;
    return std::nullopt;
  }

  std::optional<SourceError> LayerHead(const SourceLine& line, const std::vector<Token>& words,
                                       Layer& layer) {
    if (auto error = Arguments(line, words, 1, "chars FIRST-ROW / attrs FIRST-ROW")) return error;
    int row = 0;
    for (char c : words[1].text) {
      // Testing row before each further digit bounds the number: it is at most 50 when multiplied,
      // so it never exceeds 509 and a long string of digits cannot overflow.
      if (c < '0' || c > '9' || row > kPictureRows) {
        return ErrorAt(line.number, words[1].column, "not a row number 0 to 49");
      }
      row = row * 10 + (c - '0');
    }
    if (row >= kPictureRows) {
      return ErrorAt(line.number, words[1].column, "not a row number 0 to 49");
    }
    layer.line = line.number;
    layer.firstRow = row;
    return std::nullopt;
  }

  // Proves that each cell has a CP437 form before the layer becomes pending, which is what lets
  // Attributes dereference the conversion without a test.
  std::optional<SourceError> Characters(Layer layer) {
    if (pending_) {
      return ErrorAt(layer.line, 1, "a character layer follows a character layer");
    }
    if (layer.rows.empty()) return ErrorAt(layer.line, 1, "a layer without rows");
    for (const LayerRow& row : layer.rows) {
      for (int column = 0; column < kPictureColumns; ++column) {
        if (!UnicodeToCp437(row.cells[column])) {
          char code[16];
          std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(row.cells[column]));
          const int pictureRow = layer.firstRow + static_cast<int>(&row - layer.rows.data());
          return CellError(row.line, row.columns[column], pictureRow, column,
                           std::string("character ") + code + " has no CP437 form");
        }
      }
    }
    pending_ = std::move(layer);
    return std::nullopt;
  }

  std::optional<SourceError> Attributes(const Layer& layer) {
    if (!pending_) return ErrorAt(layer.line, 1, "an attribute layer without a character layer");
    // Both layers must cover the same rows, since cells are paired by index. This also catches an
    // attribute layer without rows, as a pending layer has at least one.
    if (layer.firstRow != pending_->firstRow || layer.rows.size() != pending_->rows.size()) {
      return ErrorAt(layer.line, 1,
                     "the attribute layer covers rows " + RowRange(layer) +
                         " but the character layer rows " + RowRange(*pending_));
    }
    for (size_t r = 0; r < layer.rows.size(); ++r) {
      const int pictureRow = layer.firstRow + static_cast<int>(r);
      // Rows may come in several blocks and in any order, but two blocks must not overlap.
      if (drawn_[pictureRow]) {
        return CellError(layer.rows[r].line, 1, pictureRow, -1, "row drawn twice");
      }
      for (int column = 0; column < kPictureColumns; ++column) {
        const char32_t key = layer.rows[r].cells[column];
        PictureCell& cell = picture_.At(column, pictureRow);
        cell.character = *UnicodeToCp437(pending_->rows[r].cells[column]);
        // A blank key drops only the attribute; the character stays, so a background cell can
        // still show a visible character.
        if (key == ' ') {
          cell.attribute.reset();
          continue;
        }
        // The range test must precede the cast: narrowed to char, U+0141 would become 0x41 and
        // pass for key 'A'.
        auto found = key < 0x80 ? keys_.find(static_cast<char>(key)) : keys_.end();
        if (found == keys_.end()) {
          std::string shown;
          AppendUtf8(shown, key);
          return CellError(layer.rows[r].line, layer.rows[r].columns[column], pictureRow, column,
                           "attribute key '" + shown + "' is not defined by a 'key' line");
        }
        cell.attribute = found->second;
      }
      drawn_[pictureRow] = true;
    }
    // Frees the slot, so that the next character layer is accepted.
    pending_.reset();
    return std::nullopt;
  }

  static std::string RowRange(const Layer& layer) {
    return std::to_string(layer.firstRow) + "-" +
           std::to_string(layer.firstRow + static_cast<int>(layer.rows.size()) - 1);
  }

  std::vector<SourceLine> lines_;
  Picture picture_;
  bool named_ = false;
  bool sized_ = false;
  std::map<char, uint8_t> keys_;
  // The character layer waiting for its attribute layer. It must be empty when the source ends.
  std::optional<Layer> pending_;
  std::array<bool, kPictureRows> drawn_{};
};

}  // namespace

std::optional<uint8_t> ParseHexByte(std::string_view text) {
  // The prefix is removed only when something follows it. "0x0F" becomes "0F" and gives 15, a
  // single "F" gives 15 as well, while a bare "0x" fails at the 'x' and "0x123" still has too many
  // digits.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
  }
  if (text.empty() || text.size() > 2) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return static_cast<uint8_t>(value);
}

std::string FormatSourceError(std::string_view fileName, const SourceError& error) {
  std::string text = std::string(fileName) + ":" + std::to_string(error.line) + ":" +
                     std::to_string(error.column) + ": ";
  if (error.pictureRow) {
    text += "picture row " + std::to_string(*error.pictureRow);
    if (error.pictureColumn && *error.pictureColumn >= 0) {
      text += ", column " + std::to_string(*error.pictureColumn);
    }
    text += ": ";
  }
  return text + error.message;
}

PictureParse ParsePictureSource(std::string_view text) { return Parser(text).Run(); }

std::array<uint8_t, kScreenImageBytes> EncodeScreenImage(const Picture& picture) {
  std::array<uint8_t, kScreenImageBytes> bytes{};
  const uint16_t header[3] = {kPictureColumns, kPictureRows, 2 * kPictureCells};
  // Low byte first: 8000 is 0x1F40 and is stored as 40 1F.
  for (int i = 0; i < 3; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(header[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(header[i] >> 8);
  }
  for (int i = 0; i < kPictureCells; ++i) {
    const PictureCell& cell = picture.cells[i];
    // Cells follow the 6 header bytes row by row. Column 3 of row 1 is cell 83, at bytes 172 and
    // 173.
    bytes[6 + 2 * i] = cell.character;
    bytes[7 + 2 * i] = cell.attribute.value_or(picture.blank);
  }
  return bytes;
}

// The caller must supply 8000 readable bytes, as no length is passed.
Picture DecodeScreenCells(const uint8_t* cells, uint8_t blank, std::string name) {
  Picture picture;
  picture.name = std::move(name);
  picture.blank = blank;
  for (int i = 0; i < kPictureCells; ++i) {
    const uint8_t character = cells[2 * i];
    const uint8_t attribute = cells[2 * i + 1];
    PictureCell& cell = picture.cells[i];
    cell.character = character;
    // Encoding with the same blank restores the attribute left out here. Character 0 keeps its
    // attribute even when that equals the blank one.
    if (character != ' ' || attribute != blank) cell.attribute = attribute;
  }
  return picture;
}

std::optional<std::string> WritePictureSource(const Picture& picture) {
  // Keys in the order a reader finds natural: letters, then digits, then
  // punctuation; never '#' (it starts a comment) or '|' (it ends a row).
  static constexpr std::string_view kKeyAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
      "!\"$%&'()*+,-./:;<=>?@[\\]^_`{}~";
  // Maps attribute to key letter, the reverse of the parser's map. Letters are given out in order
  // of first appearance, but the key lines come out sorted by attribute: if 1F is met first and 07
  // second, "key B 07" precedes "key A 1F".
  std::map<uint8_t, char> keys;
  int firstRow = kPictureRows, lastRow = -1;
  for (int row = 0; row < kPictureRows; ++row) {
    for (int column = 0; column < kPictureColumns; ++column) {
      const PictureCell& cell = picture.At(column, row);
      const bool background = !cell.attribute && (cell.character == ' ' || cell.character == 0);
      if (background) continue;
      firstRow = std::min(firstRow, row);
      lastRow = std::max(lastRow, row);
      if (cell.attribute && !keys.count(*cell.attribute)) {
        // The alphabet has 92 keys, so a 93rd distinct attribute cannot be expressed.
        if (keys.size() == kKeyAlphabet.size()) return std::nullopt;
        // The right side of an assignment is evaluated first, so size() is read before the new
        // entry is inserted and the first attribute gets 'A'.
        keys[*cell.attribute] = kKeyAlphabet[keys.size()];
      }
    }
  }
  char hex[8];
  std::string out =
      "picture " + (picture.name.empty() ? std::string("screen") : picture.name) + "\nsize 80 50\n";
  std::snprintf(hex, sizeof hex, "%02X", picture.blank);
  out += std::string("blank ") + hex + "\n";
  for (const auto& [attribute, key] : keys) {
    std::snprintf(hex, sizeof hex, "%02X", attribute);
    out += std::string("key ") + key + " " + hex + "\n";
  }
  // The parser refuses a layer without rows, so an all-background picture ends after its header
  // lines.
  if (lastRow < 0) return out;
  out += "\nchars " + std::to_string(firstRow) + "\n";
  for (int row = firstRow; row <= lastRow; ++row) {
    out += '|';
    for (int column = 0; column < kPictureColumns; ++column) {
      const uint8_t character = picture.At(column, row).character;
      AppendUtf8(out, character == 0 ? U' ' : Cp437ToUnicode(character));
    }
    out += "|\n";
  }
  out += "\nattrs " + std::to_string(firstRow) + "\n";
  for (int row = firstRow; row <= lastRow; ++row) {
    out += '|';
    for (int column = 0; column < kPictureColumns; ++column) {
      const std::optional<uint8_t> attribute = picture.At(column, row).attribute;
      // The first pass visited all cells, so this lookup finds an existing key and adds none.
      out += attribute ? keys[*attribute] : ' ';
    }
    out += "|\n";
  }
  return out;
}

}  // namespace velko
